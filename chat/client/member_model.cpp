#include "chat/client/member_model.h"

#include <algorithm>
#include <vector>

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
    connect(&backend_, &LocaleBackend::membersChanged, this, &MemberModel::Reset);
    connect(&backend_, &LocaleBackend::memberAdded, this, &MemberModel::Add);
    connect(&backend_, &LocaleBackend::memberRemoved, this, &MemberModel::Remove);
    connect(&backend_, &LocaleBackend::memberRenamed, this, &MemberModel::Rename);
    connect(&backend_, &LocaleBackend::memberModesChanged, this, &MemberModel::SetMarks);
    Reset();
}

int MemberModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.size();
}

QVariant MemberModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const Row& row = rows_.At(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row.marks.isEmpty() ? Shown(row.name) : row.marks.front() + Shown(row.name);
        case Qt::ToolTipRole:
        case kNameRole:
            return row.name;
        default:
            return {};
    }
}

QString MemberModel::NameAt(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.At(row).name : QString();
}

bool MemberModel::Before::operator()(const Row& a, const Row& b) const {
    if (a.rank != b.rank) {
        return a.rank < b.rank;
    }
    if (a.folded != b.folded) {
        return a.folded < b.folded;
    }
    return a.name < b.name;
}

MemberModel::Row MemberModel::MakeRow(const QString& name, const QString& marks) const {
    Row row{name, marks, name.toCaseFolded(), int(order_.size())};
    if (!marks.isEmpty()) {
        const qsizetype at = order_.indexOf(marks.front());
        if (at >= 0) {
            row.rank = int(at);
        }
    }
    return row;
}

int MemberModel::RowOf(const QString& name) const {
    const auto rank = rank_.constFind(name);
    if (rank == rank_.constEnd()) {
        return -1;
    }
    const int at = rows_.LowerBound({name, QString(), name.toCaseFolded(), *rank});
    return at < rows_.size() && rows_.At(at).name == name ? at : -1;
}

void MemberModel::Reset() {
    beginResetModel();
    order_ = backend_.MarkOrder();
    rank_.clear();
    const QList<Member> members = backend_.Listing();
    std::vector<Row> rows;
    rows.reserve(members.size());
    for (const Member& m : members) {
        if (!rank_.contains(m.name)) {
            rows.push_back(MakeRow(m.name, m.marks));
            rank_.insert(m.name, rows.back().rank);
        }
    }
    std::sort(rows.begin(), rows.end(), Before());
    rows_.Assign(std::move(rows));
    endResetModel();
}

void MemberModel::Add(const QString& name, const QString& marks) {
    if (rank_.contains(name)) {
        SetMarks(name, marks);
        return;
    }
    Row row = MakeRow(name, marks);
    const int at = rows_.LowerBound(row);
    beginInsertRows(QModelIndex(), at, at);
    rank_.insert(name, row.rank);
    rows_.Insert(std::move(row));
    endInsertRows();
}

void MemberModel::Remove(const QString& name) {
    const int at = RowOf(name);
    if (at < 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), at, at);
    rows_.Take(at);
    rank_.remove(name);
    endRemoveRows();
}

void MemberModel::Rename(const QString& oldName, const QString& newName) {
    if (newName != oldName && rank_.contains(newName)) {
        Remove(newName);  // a name listed twice would be one too many
    }
    const int at = RowOf(oldName);
    if (at < 0) {
        Add(newName, QString());
        return;
    }
    Row row = MakeRow(newName, rows_.At(at).marks);
    rank_.remove(oldName);
    rank_.insert(newName, row.rank);
    Place(at, std::move(row));
}

void MemberModel::SetMarks(const QString& name, const QString& marks) {
    const int at = RowOf(name);
    if (at < 0) {
        return;
    }
    Row row = MakeRow(name, marks);
    rank_.insert(name, row.rank);
    Place(at, std::move(row));
}

void MemberModel::Place(int from, Row row) {
    // The rows are sorted with the old one among them, so the search may pass over it; counted
    // without it, the row goes to `to`.
    const int found = rows_.LowerBound(row);
    const int to = found > from ? found - 1 : found;
    if (to != from) {
        // Qt names the destination as the row it goes before, counted with the moved row.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to < from ? to : to + 1);
        rows_.Take(from);
        rows_.Insert(std::move(row));
        endMoveRows();
    } else {
        rows_.At(to) = std::move(row);
    }
    const QModelIndex changed = index(to);
    emit dataChanged(changed, changed);
}

}  // namespace client
