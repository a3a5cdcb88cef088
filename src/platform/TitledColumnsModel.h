#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// A table model whose column titles a language file may replace: the view's header shows
// columnTitle(), and setHeaderData puts a translated title in its place.
template <class TModel = QAbstractTableModel> class TTitledColumnsModel : public TModel
{
public:
  using TModel::TModel;

  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                     int role = Qt::EditRole) override
  {
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) ||
        section < 0 || section >= m_titles.size())
      return false;
    m_titles[section] = value.toString();
    Q_EMIT this->headerDataChanged(orientation, section, section);
    return true;
  }

protected:
  void setColumnTitles(const QStringList &titles) { m_titles = titles; }
  QString columnTitle(int section) const { return m_titles.value(section); }

private:
  QStringList m_titles;
};
