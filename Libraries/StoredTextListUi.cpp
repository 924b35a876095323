// The stored text list's accessors bound to controls.
#include "Libraries/StoredTextListUi.h"

#include "Libraries/QtText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <limits>

namespace {

TFormBounds BoundsOf(const QRect &rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

std::vector<std::string> ComboItemTexts(const QComboBox *comboBox)
{
    std::vector<std::string> items;
    if (!comboBox) return items;
    items.reserve(static_cast<std::size_t>(comboBox->count()));
    for (int i = 0; i < comboBox->count(); ++i)
        items.push_back(comboBox->itemText(i).toStdString());
    return items;
}

// Mirrors the box's checked state into the list: its current state is the default, so a missing
// key leaves the box as it is, and any stored value other than "TRUE" unchecks it.
void ReadCheckBox(const TStoredTextList &list,
                  const std::string &section,
                  const std::string &key,
                  QCheckBox *checkBox)
{
    if (!checkBox) return;
    bool checked = checkBox->isChecked();
    list.ReadBool(section, key, checked);
    checkBox->setChecked(checked);
}

void WriteCheckBox(TStoredTextList &list,
                   const std::string &section,
                   const std::string &key,
                   const QCheckBox *checkBox)
{
    if (checkBox) list.WriteBool(section, key, checkBox->isChecked());
}

// Same as ReadCheckBox, with the button's checked state read and written as its "down" state.
void ReadSpeedButton(const TStoredTextList &list,
                     const std::string &section,
                     const std::string &key,
                     QAbstractButton *speedButton)
{
    if (!speedButton) return;
    bool down = speedButton->isChecked();
    list.ReadBool(section, key, down);
    speedButton->setChecked(down);
}

void WriteSpeedButton(TStoredTextList &list,
                      const std::string &section,
                      const std::string &key,
                      const QAbstractButton *speedButton)
{
    if (speedButton) list.WriteBool(section, key, speedButton->isChecked());
}

// The box's current text is the default, so a missing, too long or (without acceptEmpty) empty
// value keeps it.
void ReadEditBox(const TStoredTextList &list,
                 const std::string &section,
                 const std::string &key,
                 QLineEdit *editBox,
                 bool acceptEmpty,
                 std::int32_t maximumLength)
{
    if (!editBox) return;
    const std::string current = editBox->text().toStdString();
    std::string text = current;
    list.ReadString(section, key, text, acceptEmpty, maximumLength);
    // setText runs only when the read text differs from the box's, so an unchanged box is not
    // touched.
    if (text != current) editBox->setText(Q(text));
}

void WriteEditBox(TStoredTextList &list,
                  const std::string &section,
                  const std::string &key,
                  const QLineEdit *editBox)
{
    if (editBox) list.WriteString(section, key, editBox->text().toStdString());
}

// Unlike ReadComboItem, the default is defaultText, not the box's current text, an empty stored
// value is refused, and the length is not limited.
void ReadComboBox(const TStoredTextList &list,
                  const std::string &section,
                  const std::string &key,
                  const std::string &defaultText,
                  QComboBox *comboBox)
{
    if (!comboBox) return;
    std::string value = defaultText;
    list.ReadString(section, key, value, false, std::numeric_limits<std::int32_t>::max());
    // An editable box shows the value as its edit text even when it is not among the items.
    if (comboBox->isEditable()) {
        comboBox->setEditText(Q(value));
        return;
    }
    // A fixed list selects only an exact, case-sensitive match; for items "A" and "B" a stored "b"
    // selects index 0 ("A"), and a box without items gets index -1, no selection.
    const int index = comboBox->findText(Q(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
    comboBox->setCurrentIndex(index >= 0 ? index : (comboBox->count() > 0 ? 0 : -1));
}

void WriteComboBox(TStoredTextList &list,
                   const std::string &section,
                   const std::string &key,
                   const QComboBox *comboBox)
{
    if (comboBox) list.WriteString(section, key, comboBox->currentText().toStdString());
}

// With a null combo box the item list is empty, so the target keeps its text.
void ReadComboItem(const TStoredTextList &list,
                   const std::string &section,
                   const std::string &key,
                   std::string &target,
                   const QComboBox *comboBox)
{
    list.ReadComboItem(section, key, target, ComboItemTexts(comboBox));
}

void ReadComboNumber(const TStoredTextList &list,
                     const std::string &section,
                     const std::string &key,
                     std::int32_t &target,
                     const QComboBox *comboBox)
{
    list.ReadComboNumber(section, key, target, ComboItemTexts(comboBox));
}

// The work area is the available geometry of the form's screen, else of the primary screen, else
// an empty rectangle.
QRect FormWorkArea(const QWidget *form)
{
    const QScreen *screen = form ? form->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void ReadFormBounds(const TStoredTextList &list,
                    const std::string &section,
                    const std::string &leftKey,
                    QWidget *form,
                    const std::string &heightKey,
                    const std::string &widthKey,
                    const std::string &topKey)
{
    if (!form) return;
    const QRect area = FormWorkArea(form);
    // Without a usable work area the bounds cannot be fitted, so the form keeps its place and
    // size.
    if (area.isEmpty()) return;
    // The form's present geometry gives the defaults for any missing key; for a 1920-wide area, a
    // stored left of 1800 lies more than 1728 beyond the area's left edge and is fitted back to
    // it.
    const TFormBounds current{form->x(), form->y(), form->width(), form->height()};
    const TFormBounds bounds =
        list.ReadFormBounds(section, leftKey, current, heightKey, widthKey, topKey, BoundsOf(area));
    // move places the frame, as x() and y() report it; resize sets the window's own size.
    form->move(bounds.Left, bounds.Top);
    form->resize(bounds.Width, bounds.Height);
}

void WriteFormBounds(TStoredTextList &list,
                     const std::string &section,
                     const std::string &leftKey,
                     const QWidget *form,
                     const std::string &heightKey,
                     const std::string &widthKey,
                     const std::string &topKey)
{
    if (!form) return;
    // The frame position and the window's own size are stored, the same pairs ReadFormBounds gives
    // to move and resize, so a read restores what was written.
    const TFormBounds bounds{form->x(), form->y(), form->width(), form->height()};
    list.WriteFormBounds(section, leftKey, bounds, heightKey, widthKey, topKey);
}
