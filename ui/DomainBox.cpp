/*
 * Binds an editable combo box to the domain list both ways; text coming back from the list is
 * applied only when it differs, so typing is not written back over itself.
 */
#include "DomainBox.h"

#include "query/DomainListModel.h"

#include <QComboBox>

namespace domainbox {

void bind(QComboBox &box, DomainListModel &domains)
{
    box.setModel(&domains);
    box.setEditText(domains.text());
    QObject::connect(&box, &QComboBox::editTextChanged, &domains, &DomainListModel::setText);
    QObject::connect(&domains, &DomainListModel::textChanged, &box, [&box](const QString &text) {
        if (box.currentText() != text)
            box.setEditText(text);
    });
}

} // namespace domainbox
