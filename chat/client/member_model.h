// Who is present, as a list model for a view: "@Ann" for an operator, "+Bob" for a voiced member
// (the mark of the highest standing), ordered by standing (the locale's marks, highest first,
// then those without one) and, within each, by name without case.
//
// The model follows the backend's signals one member at a time: an arrival inserts one row, a
// leave removes one, a new name or standing moves one. Each costs a search in the sorted rows,
// so a view stays quick with thousands present. Only when the list changes as a whole (on
// joining, on leaving) is the model reset, once.
#pragma once

#include "chat/client/locale_backend.h"

#include <QAbstractListModel>
#include <QHash>

#include <memory>

#include <vector>

namespace client {

class MemberModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The name without its mark, for what acts on a row.
    static constexpr int kNameRole = Qt::UserRole + 1;

    // Follows `backend`, which must outlive the model.
    explicit MemberModel(LocaleBackend& backend, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The name on `row`; empty for a row that is not there.
    QString NameAt(int row) const;
    // The row of `name` as listed, or -1.
    int RowOf(const QString& name) const;

private:
    struct Row {
        QString name;
        QString marks;
        QString folded;  // the name case-folded, for the order
        int rank = 0;    // the standing: 0 for the highest mark, more for lower ones
    };
    static bool Before(const Row& a, const Row& b);
    static bool RowBefore(const std::unique_ptr<Row>& a, const Row& b);

    void Reset();
    void Add(const QString& name, const QString& marks);
    void Remove(const QString& name);
    void Rename(const QString& oldName, const QString& newName);
    void SetMarks(const QString& name, const QString& marks);
    Row MakeRow(const QString& name, const QString& marks) const;
    // Puts the row at `from`, changed to `row`, where the order wants it: a move of one row, or
    // none when it stays.
    void Place(int from, Row row);
    // Where `row` goes among the rows, leaving out the one at `skip`.
    int InsertionPoint(const Row& row, int skip = -1) const;

    LocaleBackend& backend_;
    QString order_;  // the marks there can be, highest first
    // In the shown order. Each row on its own, so that an insertion moves pointers, not rows.
    // In the shown order; each row apart, so that an insertion moves pointers, not rows.
    std::vector<std::unique_ptr<Row>> rows_;
    QHash<QString, int> rank_;  // each name's standing, to find its row
};

}  // namespace client
