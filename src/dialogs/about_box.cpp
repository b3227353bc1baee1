#include "dialogs/about_box.h"

#include "platform/surface.h"

namespace bf {

namespace {

constexpr int kLineWidth = 2;

using K = ControlKind;

}  // namespace

const FormLayout& AboutLayout() {
  static const FormLayout layout{
      .name = "About",
      .caption = "About  TOVAN",
      .widthTw = 7335,
      .heightTw = 6435,
      .border = FormBorder::FixedSingle,
      .controlMenu = false,
      .minMaxButtons = false,
      .controls = {
          {.name = "Label1",
           .kind = K::Label,
           .caption = " Brightfolio Screen Saver ",
           .twips = {1800, 360, 3210, 240},
           .fontPoints = 9.75,
           .bold = true,
           .colour = kBlack},
          {.name = "Line1(0)", .kind = K::Line, .twips = {1800, 600, 3840, 0}, .colour = kNavy, .lineWidth = kLineWidth},
          {.name = "Picture1", .kind = K::Picture, .twips = {1200, 1080, 615, 495}, .image = "program"},
          // What this build is made with.
          {.name = "Label2", .kind = K::Label, .caption = "Windows and images: Qt 6 (LGPL)", .twips = {1200, 1920, 5520, 255}, .colour = kBlack},
          {.name = "Label3",
           .kind = K::Label,
           .caption = "Sound: SDL2_mixer, FluidSynth with the TimGM6mb soundfont",
           .twips = {1200, 2400, 5520, 255},
           .colour = kBlack},
          {.name = "Label4", .kind = K::Label, .caption = "JPEG: libjpeg-turbo  TIFF: libtiff", .twips = {1200, 2880, 5520, 255}, .colour = kBlack},
          {.name = "Label5", .kind = K::Label, .caption = "Sample pictures: made for Brightfolio", .twips = {1200, 3360, 5520, 255}, .colour = kBlack},
          // How the lock's password is checked, and what the data file's password is worth.
          {.name = "Label6", .kind = K::Label, .caption = "Lock: your login password, checked through PAM, or", .twips = {1200, 3840, 5520, 255}, .colour = kBlack},
          {.name = "Label7", .kind = K::Label, .caption = "a password in tovan.dat, kept reversibly: no secret", .twips = {1200, 4200, 5520, 255}, .colour = kBlack},
          {.name = "Line1(2)", .kind = K::Line, .twips = {480, 4560, 6480, 0}, .colour = kNavy, .lineWidth = kLineWidth},
          // With no control menu to close it, Escape closes it as OK does.
          {.name = "Ok", .kind = K::Button, .caption = "OK", .twips = {3240, 5880, 1095, 375}, .isDefault = true, .isCancel = true},
      },
      .backColour = kLightGrey,
      .icon = "program"};
  return layout;
}

AboutBox::AboutBox(Platform& platform) : window_(platform, AboutLayout(), "the about box") {}

void AboutBox::Open() {
  if (!window_.OpenOrRaise([this](const FormEvent& e) { OnEvent(e); })) return;
  const Controls& c = window_.controls();
  // The layout's caption ends in a blank already.
  c.title.SetText(c.title.Text() + VersionText);
  window_.form().Show();
  c.okButton.SetFocus();
}

void AboutBox::OnEvent(const FormEvent& e) {
  if (e.type == FormEvent::Type::Click && window_.controls().okButton.Is(e)) window_.Close();
}

}  // namespace bf
