#include "BannerPage.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

BannerPage::BannerPage(QObject *parent) : QWebEnginePage(parent)
{
    // Banners need scripts; nothing else of what a browser may do.
    QWebEngineSettings *s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // No name is looked up, and no connection opened, ahead of a request
    // the guard has seen.
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);

    auto *guard = new BannerRequestGuard(this); // goes with the page
    setUrlRequestInterceptor(guard);
    m_opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };

    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) { open(request.requestedUrl()); });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool) { m_ownLoad = false; });
    // Permissions (camera, location, notifications …) are never granted.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
}

void BannerPage::setBannerUrl(const QUrl &url)
{
    if (auto *guard = findChild<BannerRequestGuard *>())
        guard->setAllowedHost(url.host());
}

bool BannerPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return true; // the banner's own frames; the guard still checks addresses
    if (type == NavigationTypeTyped || type == NavigationTypeReload) {
        m_ownLoad = true; // the program's own load
        return true;
    }
    if (type == NavigationTypeRedirect && m_ownLoad)
        return true; // the banner's server sends it on
    open(url);
    return false;
}

void BannerPage::open(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (m_opener && url.isValid() && (scheme == u"http" || scheme == u"https"))
        m_opener(url);
}

namespace {

QString plainHost(QString host)
{
    host = host.toLower();
    while (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

// The part of a host name that one owner registers: the last two labels,
// or three under the second-level suffixes that sell names themselves.
// Empty for an address, which has no names under it.
QString registrableDomain(const QString &host)
{
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return {};
    static const QStringList secondLevel = {QStringLiteral("com.cn"), QStringLiteral("net.cn"),
                                            QStringLiteral("org.cn"), QStringLiteral("gov.cn"),
                                            QStringLiteral("edu.cn"), QStringLiteral("ac.cn"),
                                            QStringLiteral("com.hk"), QStringLiteral("com.tw"),
                                            QStringLiteral("co.uk"),  QStringLiteral("co.jp")};
    const QStringList labels = host.split(u'.');
    qsizetype keep = 2;
    if (labels.size() >= 3 && secondLevel.contains(labels.sliced(labels.size() - 2).join(u'.')))
        keep = 3;
    if (labels.size() < keep)
        return host;
    return labels.sliced(labels.size() - keep).join(u'.');
}

} // namespace

bool BannerRequestGuard::refuses(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data" || scheme == u"blob")
        return false; // within the page: nothing is connected to
    if (scheme != u"http" && scheme != u"https")
        return true;
    // Names are compared, never resolved: any other name may lead to this
    // machine (hosts entries, "localhost.", a rebinding DNS), so only the
    // banner's own site is reached.
    const QString host = plainHost(url.host());
    const QString allowed = plainHost(m_allowedHost);
    if (host.isEmpty() || allowed.isEmpty())
        return true;
    if (host == allowed)
        return false;
    const QString site = registrableDomain(allowed);
    return site.isEmpty() || !QHostAddress(host).isNull() ||
           (host != site && !host.endsWith(u'.' + site));
}

void BannerRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (refuses(info.requestUrl()))
        info.block(true);
}
