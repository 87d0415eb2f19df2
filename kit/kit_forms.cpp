// Forms of picture fields, and the single field of winputsf.
#include <cstring>
#include <string>
#include <vector>

#include "kit/input_field.h"
#include "kit/kit_core.h"

using kit::FieldEditor;
using kit::kit_state;

// Starts a new form and drops any fields defined for one that was not read. The begun mark is what
// winpdef and winpread check.
int winpbeg(int field_attr, int current_attr) {
  kit::Form& form = kit_state().form;
  form = kit::Form{};
  form.begun = true;
  form.field_attr = field_attr;
  form.current_attr = current_attr;
  return 0;
}

// Adds a field and keeps the buffer's address, so the buffer must live until winpread returns. It
// needs one byte more than the picture has positions: 6 for "*****". Returns 1 and adds nothing
// without winpbeg, a buffer or any position.
int winpdef(int row, int column, char* buffer, const char* picture, int conversion, int mode, int,
            int) {
  kit::Form& form = kit_state().form;
  const kit::Picture parsed = kit::parse_picture(picture);
  if (!form.begun || buffer == nullptr || parsed.positions.empty()) {
    return 1;
  }
  kit::FormField field;
  field.row = row;
  field.column = column;
  field.buffer = buffer;
  field.prompt = parsed.prompt;
  field.positions = parsed.positions;
  field.upper = parsed.upper || conversion == 'U' || conversion == 'u';
  field.mode = mode;
  form.fields.push_back(std::move(field));
  return 0;
}

// Applies to the field defined last, so it belongs directly after that field's winpdef; with no
// field it returns 1.
int winpfba(KitAction on_entry, KitAction on_exit) {
  kit::Form& form = kit_state().form;
  if (form.fields.empty()) {
    return 1;
  }
  form.fields.back().on_entry = on_entry;
  form.fields.back().on_exit = on_exit;
  return 0;
}

namespace {

int window_attr() {
  const kit::Window* w = kit::active_window();
  return w != nullptr ? w->text_attr : kit_state().console_attr;
}

void run(KitAction action) {
  if (action != nullptr) {
    action();
  }
}

} // namespace

// Reads the form and uses it up, whatever the ending, so another read needs winpbeg and the
// definitions again.
int winpread() {
  const kit::Form form = std::move(kit_state().form);
  // Moving leaves the old form in an unspecified state, so it is reset explicitly. An entry or
  // exit action can then define a form of its own without touching this one.
  kit_state().form = kit::Form{};
  if (!form.begun || form.fields.empty()) {
    return kit::kEntryEscaped;
  }
  std::vector<FieldEditor> editors;
  for (const kit::FormField& field : form.fields) {
    std::string value;
    if (field.mode == 2) {
      // Mode 2 starts from the buffer's text. The limit keeps the read within the field's width
      // when the text is longer or has no terminator there.
      value.assign(field.buffer, strnlen(field.buffer, field.positions.size()));
    }
    editors.emplace_back(field.positions, field.upper, value);
  }
  auto field_column = [&](std::size_t i) {
    return form.fields[i].column + static_cast<int>(form.fields[i].prompt.size());
  };
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    kit::draw_in_window(form.fields[i].row, form.fields[i].column, window_attr(),
                        form.fields[i].prompt);
    kit::print_window_text(form.fields[i].prompt);
    editors[i].draw(form.fields[i].row, field_column(i), form.field_attr, false);
  }

  std::size_t current = 0;
  // current is set before the entry action runs.
  auto enter = [&](std::size_t i, bool at_end) {
    current = i;
    editors[i].enter(form.fields[i].mode == 2, at_end);
    run(form.fields[i].on_entry);
  };
  auto leave = [&] {
    // The field gets its resting colours back before the exit action runs.
    editors[current].draw(form.fields[current].row, field_column(current), form.field_attr, false);
    run(form.fields[current].on_exit);
  };
  const std::size_t count = form.fields.size();
  enter(0, false);
  for (;;) {
    editors[current].draw(form.fields[current].row, field_column(current), form.current_attr, true);
    const int key = kit::read_key(-1);
    // The end of input is handled as Esc, so the loop cannot wait for ever.
    auto outcome = editors[current].handle(key < 0 ? kit::kKeyEsc : key);
    if (outcome == FieldEditor::Outcome::enter) {
      // An editor does not know its place in the form, so Enter is turned here into completing on
      // the last field and moving on elsewhere.
      outcome = current + 1 == count ? FieldEditor::Outcome::complete : FieldEditor::Outcome::next;
    }
    switch (outcome) {
    case FieldEditor::Outcome::escape:
      leave();
      return kit::kEntryEscaped;
    case FieldEditor::Outcome::complete:
      leave();
      // Buffers are written at this point alone, so Esc leaves all of them as they were. The last
      // exit action has already run and still saw the old contents.
      for (std::size_t i = 0; i < count; ++i) {
        const std::string& value = editors[i].value();
        std::memcpy(form.fields[i].buffer, value.data(), value.size());
        form.fields[i].buffer[value.size()] = '\0';
      }
      return kit::kEntryDone;
    case FieldEditor::Outcome::next:
      leave();
      enter((current + 1) % count, false);
      break;
    case FieldEditor::Outcome::previous:
      leave();
      // Adding count first keeps the unsigned sum from wrapping: with 2 fields, going back from 0
      // gives (0 + 2 - 1) % 2 = 1. Left enters the field at its end, so the cursor moves on as
      // through one text.
      enter((current + count - 1) % count, key == kit::kKeyLeft);
      break;
    case FieldEditor::Outcome::stay:
    case FieldEditor::Outcome::enter:
      break;
    }
  }
}

// Reads one field at the cursor, always starting blank. Unlike winpread, Esc empties the buffer; a
// picture without positions returns the same code but leaves it alone. The buffer needs a byte
// beyond the positions.
int winputsf(char* buffer, const char* picture) {
  const kit::Picture parsed = kit::parse_picture(picture);
  if (buffer == nullptr || parsed.positions.empty()) {
    return kit::kEntryEscaped;
  }
  const kit::Window* w = kit::active_window();
  const kit::ScreenShot& screen = kit_state().screen;
  // The cursor is kept in screen coordinates and drawing is relative to the window's inside, so
  // the inner origin is subtracted: screen row 6 in a window whose inside starts at 6 is row 0.
  const int row = screen.cursor_row - (w != nullptr ? w->inner_top() : 0);
  const int column = screen.cursor_column - (w != nullptr ? w->inner_left() : 0);
  const int attr = window_attr();
  kit::draw_in_window(row, column, attr, parsed.prompt);
  kit::print_window_text(parsed.prompt);
  const int field_column = column + static_cast<int>(parsed.prompt.size());
  FieldEditor editor(parsed.positions, parsed.upper, "");
  editor.enter(false);
  for (;;) {
    editor.draw(row, field_column, attr, true);
    const int key = kit::read_key(-1);
    const auto outcome = editor.handle(key < 0 ? kit::kKeyEsc : key);
    if (outcome == FieldEditor::Outcome::escape) {
      buffer[0] = '\0';
      return kit::kEntryEscaped;
    }
    if (outcome == FieldEditor::Outcome::enter || outcome == FieldEditor::Outcome::complete) {
      std::memcpy(buffer, editor.value().data(), editor.value().size());
      buffer[editor.value().size()] = '\0';
      return kit::kEntryDone;
    }
  }
}
