/*
 * Drives a field inside a Runtime with a fake clock. Injected text and keys only wait in
 * TouchInput until Step advances the clock by a sixtieth of a second and runs a frame. Listeners
 * collect the values of onValueChanged and onEndEdit in two lists, which the tests compare.
 */
#include "engine/input/input_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/touch_input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

using namespace Engine;

namespace {

class InputFieldTest : public ::testing::Test {
 protected:
  InputFieldTest() {
    RuntimeOptions options;
    // The clock already exists here, since default member initializers run before the constructor
    // body.
    options.clock = clock;
    runtime = std::make_unique<Runtime>(options);
    input = &runtime->Service<TouchInput>();
    GameObject* canvas = UI::CreateUIObject("Canvas");
    canvas->AddComponent<UI::Canvas>();
    GameObject* object = UI::CreateUIObject("Field", canvas->transform());
    UI::RectTransform::Of(object)->SetSizeDelta({400, 100});
    field = object->AddComponent<UI::InputField>();
    text = UI::CreateUIObject("Text", object->transform())->AddComponent<UI::Text>();
    field->SetTextComponent(text);
    field->onValueChanged.AddListener([this](const std::string& v) { changes.push_back(v); });
    field->onEndEdit.AddListener([this](const std::string& v) { ends.push_back(v); });
    Step();
  }
  // The scene goes first: a field losing its object ends its edit into the lists below.
  ~InputFieldTest() override { runtime.reset(); }
  void Step() {
    clock->Advance(1.0 / 60.0);
    runtime->Frame();
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<Runtime> runtime;
  TouchInput* input = nullptr;
  UI::InputField* field = nullptr;
  UI::Text* text = nullptr;
  std::vector<std::string> changes, ends;
};

using Strings = std::vector<std::string>;

TEST_F(InputFieldTest, TypedTextReachesOnlyAFocusedFieldAndReturnEndsTheEdit) {
  input->InjectText("lost");
  Step();
  EXPECT_EQ(field->text(), "") << "not focused";
  ASSERT_TRUE(field->ActivateInputField());
  input->InjectText("Ab");
  Step();
  input->InjectText("c\n");  // the line break stays out of a one-line field
  Step();
  input->InjectKeyDown(KeyCode::Backspace);
  Step();
  EXPECT_EQ(field->text(), "Ab");
  EXPECT_EQ(text->text(), "Ab");
  // One entry per frame that changed the text: "Ab" typed, "c" added, then Backspace. The
  // unfocused "lost" left none.
  EXPECT_EQ(changes, (Strings{"Ab", "Abc", "Ab"}));
  EXPECT_TRUE(ends.empty());
  input->InjectKeyDown(KeyCode::Return);
  Step();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends, Strings{"Ab"});
  input->InjectText("x");
  Step();
  EXPECT_EQ(field->text(), "Ab");
}

TEST_F(InputFieldTest, TheLimitAndBackspaceCountCharactersNotBytes) {
  field->SetCharacterLimit(4);
  field->SetTextWithoutNotify("\u00e9t\u00e9");  // "été": three characters, five bytes
  EXPECT_TRUE(changes.empty());
  ASSERT_TRUE(field->ActivateInputField());
  input->InjectText("\u00fcber");
  Step();
  // Three of the four places were taken, so only the first character of the typed four fits.
  EXPECT_EQ(field->text(), "\u00e9t\u00e9\u00fc");
  input->InjectKeyDown(KeyCode::Backspace);
  Step();
  EXPECT_EQ(field->text(), "\u00e9t\u00e9");
  // InjectText refuses this before queueing it, so the frame has nothing to add.
  input->InjectText(std::string("\xff\xfe"));  // not UTF-8: refused
  Step();
  EXPECT_EQ(field->text(), "\u00e9t\u00e9");
}

TEST_F(InputFieldTest, ANonInteractableOrHiddenFieldTakesNoTextAndEndsItsEdit) {
  ASSERT_TRUE(field->ActivateInputField());
  field->gameObject()->SetActive(false);
  // The edit ends inside SetActive, without a Step, and reports the text as it stands, here empty.
  EXPECT_EQ(ends, Strings{""});
  field->gameObject()->SetActive(true);
  field->SetInteractable(false);
  // Activation fails and leaves the field unfocused, so the "x" injected next is not taken.
  EXPECT_FALSE(field->ActivateInputField());
  input->InjectText("x");
  Step();
  EXPECT_EQ(field->text(), "");
}

}  // namespace
