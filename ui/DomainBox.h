#pragma once

class DomainListModel;
class QComboBox;

namespace domainbox {

// Makes the editable box a view of the domain list: its items are the
// list's, and what is typed in it is the list's text, both ways.
void bind(QComboBox &box, DomainListModel &domains);

} // namespace domainbox
