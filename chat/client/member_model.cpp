/*
 * Keeps `rows_` sorted as a mirror of the backend's members: by rank, then case-folded name, then
 * exact name. `rank_` maps each listed name to its rank, so that RowOf can rebuild a row's sort
 * key from the name alone and binary-search for it; the two must change together. Reset rebuilds
 * everything from Listing. Add, Remove, Rename and SetMarks each change one row inside the
 * matching begin/end calls, and Place moves a changed row to where the order now puts it.
 */
#include "chat/client/member_model.h"

#include <algorithm>

namespace client {

namespace {

// The name as a row shows it: characters that would break a row's single line (controls, line
// and paragraph separators) become U+FFFD, as the IRC side shows controls in names.
QString Shown(const QString& name) {
    QString shown = name;
    for (QChar& c : shown) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

}  // namespace

MemberModel::MemberModel(LocaleBackend& backend, QObject* parent)
    : QAbstractListModel(parent), backend_(backend) {
    // The signals are connected before Reset takes the first listing.
    connect(&backend_, &LocaleBackend::membersChanged, this, &MemberModel::Reset);
    connect(&backend_, &LocaleBackend::memberAdded, this, &MemberModel::Add);
    connect(&backend_, &LocaleBackend::memberRemoved, this, &MemberModel::Remove);
    connect(&backend_, &LocaleBackend::memberRenamed, this, &MemberModel::Rename);
    connect(&backend_, &LocaleBackend::memberModesChanged, this, &MemberModel::SetMarks);
    Reset();
}

int MemberModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MemberModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const Row& row = *rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            // Only the first mark shows, the highest since marks come highest first: a member with
            // marks "@+" named "Ann" shows as "@Ann". The tooltip and kNameRole give the name as
            // it is, controls included.
            return row.marks.isEmpty() ? Shown(row.name) : row.marks.front() + Shown(row.name);
        case Qt::ToolTipRole:
        case kNameRole:
            return row.name;
        default:
            return {};
    }
}

QString MemberModel::NameAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[row]->name : QString();
}

bool MemberModel::RowBefore(const std::unique_ptr<Row>& a, const Row& b) {
    return Before(*a, b);
}

// Two names that fold alike, such as "Ann" and "ann", still get a fixed order from the exact
// comparison. That lets RowOf's lower_bound land on the exact name.
bool MemberModel::Before(const Row& a, const Row& b) {
    if (a.rank != b.rank) {
        return a.rank < b.rank;
    }
    if (a.folded != b.folded) {
        return a.folded < b.folded;
    }
    return a.name < b.name;
}

MemberModel::Row MemberModel::MakeRow(const QString& name, const QString& marks) const {
    // With no mark, or a first mark missing from order_, the rank is order_.size(), below every
    // mark: with "@+", "@" gives 0, "+" gives 1 and none gives 2.
    Row row{name, marks, name.toCaseFolded(), int(order_.size())};
    if (!marks.isEmpty()) {
        const qsizetype at = order_.indexOf(marks.front());
        if (at >= 0) {
            row.rank = int(at);
        }
    }
    return row;
}

int MemberModel::InsertionPoint(const Row& row, int skip) const {
    // The rows stay sorted with the one at `skip` among them, so the search may pass over it.
    const int at =
        int(std::lower_bound(rows_.begin(), rows_.end(), row, RowBefore) - rows_.begin());
    // Example: rows A, B, C, D with skip 1 (B), and B's new key belonging between C and D. The
    // search counts the old B and returns 3; since 3 is past the skip it becomes 2, B's index once
    // it has moved: A, C, B, D.
    return skip >= 0 && at > skip ? at - 1 : at;
}

// Needs the rank kept in `rank_`, because marks alone are not part of the key. The probe's empty
// marks do not matter, since Before never looks at marks.
int MemberModel::RowOf(const QString& name) const {
    const auto rank = rank_.constFind(name);
    if (rank == rank_.constEnd()) {
        return -1;
    }
    const Row probe{name, QString(), name.toCaseFolded(), *rank};
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), probe, RowBefore);
    return it != rows_.end() && (*it)->name == name ? int(it - rows_.begin()) : -1;
}

void MemberModel::Reset() {
    beginResetModel();
    order_ = backend_.MarkOrder();
    rows_.clear();
    rank_.clear();
    const QList<Member> members = backend_.Listing();
    rows_.reserve(members.size());
    // A name listed twice keeps its first entry only.
    for (const Member& m : members) {
        if (!rank_.contains(m.name)) {
            rows_.push_back(std::make_unique<Row>(MakeRow(m.name, m.marks)));
            rank_.insert(m.name, rows_.back()->rank);
        }
    }
    // One sort of the whole list, rather than one insertion per member.
    std::sort(rows_.begin(), rows_.end(),
              [](const std::unique_ptr<Row>& a, const std::unique_ptr<Row>& b) {
                  return Before(*a, *b);
              });
    endResetModel();
}

void MemberModel::Add(const QString& name, const QString& marks) {
    // An arrival of someone already listed only updates their marks, so no name gets a second row.
    if (rank_.contains(name)) {
        SetMarks(name, marks);
        return;
    }
    Row row = MakeRow(name, marks);
    const int at = InsertionPoint(row);
    beginInsertRows(QModelIndex(), at, at);
    rank_.insert(name, row.rank);
    rows_.insert(rows_.begin() + at, std::make_unique<Row>(std::move(row)));
    endInsertRows();
}

void MemberModel::Remove(const QString& name) {
    const int at = RowOf(name);
    if (at < 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), at, at);
    rows_.erase(rows_.begin() + at);
    rank_.remove(name);
    endRemoveRows();
}

void MemberModel::Rename(const QString& oldName, const QString& newName) {
    // With the same name on both sides the row stays and is only placed again.
    if (newName != oldName && rank_.contains(newName)) {
        Remove(newName);  // a name listed twice would be one too many
    }
    const int at = RowOf(oldName);
    if (at < 0) {
        // A rename of someone not listed adds the new name with no marks.
        Add(newName, QString());
        return;
    }
    // The member keeps their marks under the new name.
    Row row = MakeRow(newName, rows_[at]->marks);
    rank_.remove(oldName);
    rank_.insert(newName, row.rank);
    Place(at, std::move(row));
}

void MemberModel::SetMarks(const QString& name, const QString& marks) {
    const int at = RowOf(name);
    // Marks for a name not listed are ignored.
    if (at < 0) {
        return;
    }
    Row row = MakeRow(name, marks);
    rank_.insert(name, row.rank);
    Place(at, std::move(row));
}

void MemberModel::Place(int from, Row row) {
    const int to = InsertionPoint(row, from);
    if (to != from) {
        // Qt names the destination as the row it goes before, counted with the moved row.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to < from ? to : to + 1);
        if (to < from) {
            // Moving up, the rows from to through from-1 shift down one and the moved row lands at
            // to. Moving down, the rows after from through to shift up one.
            std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
        } else {
            std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
        }
        *rows_[to] = std::move(row);
        endMoveRows();
    } else {
        *rows_[to] = std::move(row);
    }
    // The row's name or marks changed even when it did not move, so views repaint it either way.
    const QModelIndex changed = index(to);
    emit dataChanged(changed, changed);
}

}  // namespace client
