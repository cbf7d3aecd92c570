#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Result pages for a keyword as the engine shows them today, on the
// computer and on the phone, built from the results they hold: each result
// may give its address in any of the ways the engine gives it, or only
// through the engine's link, and advertisements and cards that lead
// nowhere stand among them.
namespace keywordpages {

struct Item
{
    enum Form
    {
        Mu,            // the result's `mu` attribute
        LogSingle,     // data-log="{'mu':'…'}" (the phone's usual form)
        LogEscaped,    // data-log="{&quot;mu&quot;:&quot;https:\/\/…&quot;}"
        Nested,        // only an element inside the result names it
        LinkOnly,      // only the engine's link?url= leads to it
        Nothing,       // the engine's own card: no address at all
        Advertisement, // data-tuiguang and a 广告 marker
        MarkerOnly,    // an advertisement told only by its 推广 marker
        Grouped        // a result holding its own links, each laid out as a result
    };
    QString address;
    Form form = Mu;
    QString title = QStringLiteral("结果");
};

inline Item item(const QString &address, Item::Form form = Item::Mu)
{
    return {address, form, QStringLiteral("结果")};
}

// The engine's link for a result: the same token for the same address.
inline QString linkFor(const QString &address)
{
    return QStringLiteral("http://www.baidu.com/link?url=") +
           QString::fromLatin1(address.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                         QByteArray::OmitTrailingEquals));
}

inline QString escapedLog(const QString &address)
{
    QString a = address;
    a.replace(u'/', QStringLiteral("\\/"));
    return QStringLiteral("{&quot;ensrcid&quot;:&quot;www_index&quot;,&quot;mu&quot;:&quot;") + a +
           QStringLiteral("&quot;,&quot;order&quot;:7}");
}

inline QString computerResult(const Item &it, int id)
{
    const QString title = QStringLiteral("<h3 class=\"c-title t t tts-title\"><a href=\"") +
                          QString(linkFor(it.address)).replace(u'&', QStringLiteral("&amp;")) +
                          QStringLiteral("\" target=\"_blank\"><em>") + it.title +
                          QStringLiteral("</em> 公司&amp;服务 2026</a></h3>");
    const QString abstract =
        QStringLiteral(
            "<div class=\"c-abstract\"><span class=\"c-color-gray2\">2026年12月1日</span>&nbsp;"
            "提供<em>") +
        it.title + QStringLiteral("</em>的相关信息，价格透明……</div>");
    const QString shown = QStringLiteral("<div class=\"f13 c-gap-top-xsmall\"><a class=\"c-showurl "
                                         "c-color-gray\" href=\"#\">") +
                          QString(it.address).remove(QStringLiteral("https://")) +
                          QStringLiteral("</a></div>");
    const QString inner = QStringLiteral("<div class=\"c-container\"><div class=\"c-row\">") +
                          title + abstract + shown + QStringLiteral("</div></div>");
    switch (it.form) {
    case Item::Mu:
    case Item::LogSingle:
    case Item::LogEscaped:
        return QStringLiteral("<div class=\"result c-container xpath-log new-pmd\" srcid=\"1599\" "
                              "id=\"%1\" tpl=\"se_com_default\" mu=\"%2\" data-op=\"{'y':'FD7'}\">")
                   .arg(id)
                   .arg(QString(it.address).replace(u'&', QStringLiteral("&amp;"))) +
               inner + QStringLiteral("</div>\n");
    case Item::Nested:
        return QStringLiteral("<div class=\"result-op c-container xpath-log new-pmd\" srcid=\"51\" "
                              "id=\"%1\" tpl=\"sp_purc_atom\"><div class=\"cos-row\" mu=\"%2\">")
                   .arg(id)
                   .arg(it.address) +
               inner + QStringLiteral("</div></div>\n");
    case Item::LinkOnly:
        return QStringLiteral("<div class=\"result c-container new-pmd\" id=\"%1\" "
                              "tpl=\"www_normal\">")
                   .arg(id) +
               inner + QStringLiteral("</div>\n");
    case Item::Nothing:
        return QStringLiteral("<div class=\"result-op c-container xpath-log\" srcid=\"28608\" "
                              "id=\"%1\" tpl=\"recommend_list\"><div class=\"c-row\">大家还在搜："
                              "<a href=\"/s?wd=other\">相关词</a></div></div>\n")
            .arg(id);
    case Item::Advertisement:
        return QStringLiteral("<div class=\"result c-container new-pmd\" id=\"300%1\" "
                              "data-tuiguang=\"a1b2\" mu=\"%2\">")
                   .arg(id)
                   .arg(it.address) +
               inner + QStringLiteral("<span class=\"ec-tuiguang\">广告</span></div>\n");
    case Item::Grouped:
        return QStringLiteral("<div class=\"result c-container new-pmd\" id=\"%1\" mu=\"%2\">")
                   .arg(id)
                   .arg(it.address) +
               inner +
               QStringLiteral("<div class=\"result c-container\" mu=\"%1a/\">分站</div>"
                              "<div class=\"result c-container\" mu=\"%1b/\">联系</div></div>\n")
                   .arg(it.address);
    case Item::MarkerOnly:
        return QStringLiteral("<div class=\"result c-container\" id=\"400%1\" mu=\"%2\">")
                   .arg(id)
                   .arg(it.address) +
               inner + QStringLiteral("<span class=\"c-gap-left m\">推广</span></div>\n");
    }
    return {};
}

inline QString phoneResult(const Item &it, int order)
{
    const QString body =
        QStringLiteral(
            "<div class=\"c-result-content\"><article class=\"c-container\"><section><div "
            "class=\"c-title-wrap\"><h3 class=\"c-title\"><span class=\"cu-title\"><em>") +
        it.title +
        QStringLiteral("</em>_官网</span></h3></div><div class=\"summary-2wg2\">"
                       "<span class=\"c-color-gray\">3天前</span>介绍</div>");
    const QString link = QStringLiteral("<a class=\"c-blocka\" href=\"") +
                         QString(linkFor(it.address)).replace(u'&', QStringLiteral("&amp;")) +
                         QStringLiteral("\">") + it.title + QStringLiteral("</a>");
    const QString end = QStringLiteral("</section></article></div></div>\n");
    const QString start = QStringLiteral("<div class=\"c-result result\" order=\"%1\" "
                                         "tpl=\"www_index\" ")
                              .arg(order);
    switch (it.form) {
    case Item::Mu:
        return start +
               QStringLiteral("mu=\"%1\" data-log=\"{'order':'%2'}\">").arg(it.address).arg(order) +
               body + end;
    case Item::LogSingle:
        return start +
               QStringLiteral("data-log=\"{'ensrcid':'www_index','order':%1,'mu':'%2'}\">")
                   .arg(order)
                   .arg(it.address) +
               body + end;
    case Item::LogEscaped:
        return start + QStringLiteral("data-log=\"") + escapedLog(it.address) +
               QStringLiteral("\">") + body + end;
    case Item::Nested:
        return start +
               QStringLiteral("data-log=\"{'order':%1}\"><div class=\"c-span12\" mu=\"%2\">")
                   .arg(order)
                   .arg(it.address) +
               body + QStringLiteral("</div>") + end;
    case Item::LinkOnly:
        return start + QStringLiteral("data-log=\"{'order':%1}\">").arg(order) + body + link + end;
    case Item::Nothing:
        return QStringLiteral("<div class=\"c-result result\" order=\"%1\" tpl=\"sigma_celebrity\" "
                              "data-log=\"{'order':%1,'mu':''}\"><div class=\"c-result-content\">"
                              "人物卡片</div></div>\n")
            .arg(order);
    case Item::Advertisement:
        return QStringLiteral("<div class=\"c-result ec_wise_ad\" order=\"%1\" data-tuiguang=\"x\" "
                              "data-log=\"{'mu':'%2'}\">")
                   .arg(order)
                   .arg(it.address) +
               body + QStringLiteral("<span class=\"ec-tuiguang\">广告</span>") + end;
    case Item::Grouped:
        return start + QStringLiteral("mu=\"%1\">").arg(it.address) + body +
               QStringLiteral("<div class=\"c-result\" mu=\"%1a/\">分站</div>"
                              "<div class=\"c-result\" mu=\"%1b/\">联系</div>")
                   .arg(it.address) +
               end;
    case Item::MarkerOnly:
        return QStringLiteral("<div class=\"c-result\" order=\"%1\" data-log=\"{'mu':'%2'}\">")
                   .arg(order)
                   .arg(it.address) +
               body + QStringLiteral("<div class=\"ad-label\"><i>推广</i></div>") + end;
    }
    return {};
}

// The computer's page: the results in #content_left, a right column with
// results of its own that rank nowhere, and the pager.
inline QString computerPage(const QString &keyword, const QList<Item> &items, bool more)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
                   keyword +
                   QStringLiteral("_百度搜索</title></head><body><div id=\"wrapper\"><div "
                                  "id=\"head\"><form id=\"form\"><input id=\"kw\" value=\"") +
                   keyword +
                   QStringLiteral("\"></form></div><div id=\"container\" class=\"container_l\">"
                                  "<div id=\"content_left\" tabindex=\"0\">\n");
    int id = 1;
    for (const Item &it : items)
        html += computerResult(it, id++);
    html += QStringLiteral("</div><div id=\"content_right\"><div class=\"result-op c-container\" "
                           "mu=\"https://baike.baidu.com/item/x\">百科</div></div>"
                           "<div id=\"page\"><div class=\"page-inner_2jZi2\">");
    if (more)
        html += QStringLiteral("<a class=\"n\" href=\"/s?wd=kw&amp;pn=10\">下一页 &gt;</a>");
    html += QStringLiteral("</div></div></div></div></body></html>");
    return html;
}

// The phone's page: the results in #results, counted by the engine's
// `order` with the cards it does not rank.
inline QString phonePage(const QString &keyword, const QList<Item> &items, bool more)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta "
                                  "name=\"viewport\" content=\"width=device-width\"><title>") +
                   keyword +
                   QStringLiteral(" - 百度</title></head><body><div id=\"page\"><div "
                                  "id=\"page-bd\"><div id=\"results\" class=\"results\">\n");
    int order = 1;
    for (const Item &it : items)
        html += phoneResult(it, order++);
    html += QStringLiteral("</div><div id=\"relativewords\" class=\"c-result\" "
                           "data-log=\"{'mu':'https://m.baidu.com/s?word=rel'}\">相关搜索</div>");
    if (more)
        html += QStringLiteral("<div id=\"page-controller\"><a class=\"new-nextpage-only\" "
                               "href=\"/s?word=kw&amp;pn=10\">下一页</a></div>");
    html += QStringLiteral("</div></div></body></html>");
    return html;
}

} // namespace keywordpages
