#pragma once
// The windows of this area, registered by class name at program start.

class QWidget;

namespace core {
class WindowRegistry;
}
namespace masterdata {
class TfrmCategory;
class TfrmCraft;
class TfrmProduct;
}

namespace masterdata::ui {

void registerWindows(core::WindowRegistry& registry);
// The answer dialog of un-audit requests and the main window's poll of them.
void registerRequestPoll();

// The window of a category form: the tree on the left, the category's editors beside it.
QWidget* createCategoryView(TfrmCategory* form, QWidget* parent = nullptr);

// The product window: the list window with the picture boxes.
QWidget* createProductView(TfrmProduct* form);

// The process-sheet window: the bill view with the picture page.
QWidget* createCraftView(TfrmCraft* form, QWidget* parent = nullptr);

} // namespace masterdata::ui
