#pragma once
// One row of a table. The style decides which labels the cell has and where
// they sit: default (image and text), value 1 (text left, grey detail right),
// value 2 (small blue text in a left column, detail after it) and subtitle
// (text above a smaller detail). Everything a screen adds goes into the content
// view, which leaves room for the accessory on the right and for the editing
// control on the left while the table edits.
//
// The accessory view, when set, is shown instead of the accessory type. A cell
// handed out again by the table for another row is first given
// prepareForReuse, which clears the table's marks on it (selection,
// highlight, the delete confirmation); what the data source set is the data
// source's to set again.

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/View.h"

namespace kit {

class TableView;

// The view a cell's content goes in; a gesture may want to know it touched one.
class TableViewCellContentView : public View {
public:
    using View::View;
};

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3,
                                        DetailButton = 4 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
// Insert|Delete (3) puts selection circles on the rows of an editing table.
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2, MultipleSelection = 3 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };

class TableViewCell : public View {
public:
    static constexpr double kDefaultHeight = 44;
    static constexpr double kEditingControlWidth = 38;
    static constexpr double kAccessoryWidth = 33;  // the area an accessory type takes at the right edge

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    std::shared_ptr<TableViewCellContentView> contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel() const { return textLabel_; }
    // Null for the default style, which has no detail.
    std::shared_ptr<Label> detailTextLabel() const { return detailTextLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; setNeedsDisplay(); }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    // Whether the selection would show (a selection style other than none).
    bool showsSelection() const { return selectionStyle_ != TableViewCellSelectionStyle::None; }

    // What the table put in: the editing control (while editing) and the delete confirmation.
    std::shared_ptr<View> editingControl() const { return editingControl_; }
    std::shared_ptr<Button> deleteConfirmationButton() const { return deleteButton_; }
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    // The thin line at the cell's bottom edge (the table sets it from its separator settings).
    std::shared_ptr<View> separatorView() const { return separator_; }

    virtual void prepareForReuse();

    void layoutSubviews() override;

private:
    friend class TableView;
    void setEditingStyleShown(TableViewCellEditingStyle style);
    void showDeleteConfirmation(const std::string& title, std::function<void()> onTap);
    void hideDeleteConfirmation();
    void setSeparator(bool shown, Color color, double leftInset);
    void refreshSelection();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<TableViewCellContentView> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> accessoryTypeView_;  // drawn for the accessory type
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> defaultSelectedBackground_;
    std::shared_ptr<View> separator_;
    std::shared_ptr<View> editingControl_;
    TableViewCellEditingStyle editingStyleShown_ = TableViewCellEditingStyle::None;
    std::shared_ptr<Button> deleteButton_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
};

}  // namespace kit
