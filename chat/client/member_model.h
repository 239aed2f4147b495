// Who is present, as a list model for a view: "@Ann" for an operator, "+Bob" for a voiced member
// (the mark of the highest standing), ordered by standing (the locale's marks, highest first,
// then those without one) and, within each, by name without case.
//
// The model follows the backend's signals one member at a time: an arrival inserts one row, a
// leave removes one, a new name or standing moves one. The rows are kept in a RankedList, so each
// of these costs time in the logarithm of the number present, however many that is. Only when the
// list changes as a whole (on joining, on leaving) is the model reset, once.
#pragma once

#include "chat/client/locale_backend.h"
#include "chat/client/ranked_list.h"

#include <QAbstractListModel>
#include <QHash>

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
    struct Before {
        bool operator()(const Row& a, const Row& b) const;
    };

    void Reset();
    void Add(const QString& name, const QString& marks);
    void Remove(const QString& name);
    void Rename(const QString& oldName, const QString& newName);
    void SetMarks(const QString& name, const QString& marks);
    Row MakeRow(const QString& name, const QString& marks) const;
    // Puts the row at `from`, changed to `row`, where the order wants it: a move of one row, or
    // none when it stays.
    void Place(int from, Row row);

    LocaleBackend& backend_;
    QString order_;                 // the marks there can be, highest first
    RankedList<Row, Before> rows_;  // in the shown order
    QHash<QString, int> rank_;      // each name's standing, to find its row
};

}  // namespace client
