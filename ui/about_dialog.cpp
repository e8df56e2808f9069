/*
 * Builds and fills a modal About box. CreateControls lays out a white panel holding the header
 * picture and a grid of name, version, rights and build texts, with a separator line and an OK
 * button below it. Callers set the four text members, set the picture with SetHeaderBitmap, and
 * then call ApplyInfo, which copies the texts in, wraps the long lines to the picture's width,
 * refits the window and centres it again. GetBuildInfo composes the toolkit-version line, and
 * BitmapFromMemory decodes the built-in header image. ShowQuilletAbout runs the whole sequence:
 * construct, fill, apply, show modally, destroy.
 */
#include "ui/about_dialog.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/gbsizer.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/version.h>

#include "ui/about_header_png.h"

namespace {

// The platform this binary was compiled for, not the one the original was written for.
const char* built_for_platform() {
#if defined(__linux__)
    // The tests run in order, so a build that matches several macros reports the first one: Linux
    // before Windows before macOS, and any other system gets "Unix".
    return "Linux";
#elif defined(__WXMSW__)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Unix";
#endif
}

// The name's narrow face. Pango takes a list and uses the first family it has; without Arial Narrow the
// regular width would make the box wider than its picture.
const char* narrow_face() {
#if defined(__WXGTK__)
    return "Arial Narrow,Liberation Sans Narrow,DejaVu Sans Condensed";
#else
    return "Arial Narrow";
#endif
}

}  // namespace

// Registers the class with the toolkit's run-time type information, which the default constructor
// below serves: it allows two-step creation followed by Create.
wxIMPLEMENT_DYNAMIC_CLASS(AboutBoxDialog, wxDialog);

// The table is empty because the only button uses wxID_OK, which wxDialog already handles by
// ending the modal loop.
wxBEGIN_EVENT_TABLE(AboutBoxDialog, wxDialog) wxEND_EVENT_TABLE()

    AboutBoxDialog::AboutBoxDialog() {}

AboutBoxDialog::AboutBoxDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                               const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
}

bool AboutBoxDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                            const wxSize& size, long style) {
    // With this extra style, command events from the controls stop at the dialog instead of
    // travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    // CreateControls always installs a sizer. SetSizeHints fits the dialog to its content and
    // makes that size the minimum, so the 400 x 300 size passed in does not last.
    if (GetSizer()) {
        GetSizer()->SetSizeHints(this);
    }
    // Centred at this provisional size; ApplyInfo centres the dialog again once the picture and
    // texts have changed its size.
    Centre();
    return true;
}

void AboutBoxDialog::CreateControls() {
    wxBoxSizer* main_sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(main_sizer);

    // The picture and the grid share this white panel. The separator line and the button sizer are
    // added to the dialog itself, so they keep the dialog's own background.
    m_Panel =
        new wxPanel(this, 10001, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    m_Panel->SetBackgroundColour(wxColour(255, 255, 255));
    main_sizer->Add(m_Panel, 0, wxGROW, 0);

    wxBoxSizer* panel_sizer = new wxBoxSizer(wxVERTICAL);
    m_Panel->SetSizer(panel_sizer);

    m_HeaderStaticBitmap = new wxStaticBitmap(m_Panel, wxID_STATIC, wxNullBitmap, wxDefaultPosition,
                                              wxDefaultSize, 0, "staticBitmap");
    panel_sizer->Add(m_HeaderStaticBitmap, 0, wxGROW, 0);

    wxGridBagSizer* grid = new wxGridBagSizer(0, 0);
    // Gives any grid cell without an item a size of 10 x 20 pixels.
    grid->SetEmptyCellSize(wxSize(10, 20));
    // The 10-pixel left and right borders of the grid add up to the 20 pixels that ApplyInfo
    // subtracts from the picture's width.
    panel_sizer->Add(grid, 0, wxGROW | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    // This bold 8-point font is shared by the "version" caption and the version value.
    const wxFont caption_font(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial");
    const wxColour grey(192, 192, 192);

    m_NameStaticText = new wxStaticText(m_Panel, wxID_STATIC, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        0, "staticText");
    m_NameStaticText->SetForegroundColour(wxColour(255, 0, 0));
    m_NameStaticText->SetFont(
        wxFont(28, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, narrow_face()));
    // The name sits in row 0 and spans both columns.
    grid->Add(m_NameStaticText, wxGBPosition(0, 0), wxGBSpan(1, 2), wxALIGN_BOTTOM | wxLEFT | wxRIGHT | wxTOP,
              5);

    wxStaticText* version_caption = new wxStaticText(m_Panel, wxID_STATIC, _("version"), wxDefaultPosition,
                                                     wxDefaultSize, 0, "staticText");
    version_caption->SetForegroundColour(grey);
    version_caption->SetFont(caption_font);
    // Grid positions decide where each text goes, not the order of creation. The version value is
    // created after the rights text, yet it shares row 1 with this caption, in column 1.
    grid->Add(version_caption, wxGBPosition(1, 0), wxGBSpan(1, 1), wxALIGN_RIGHT | wxLEFT | wxBOTTOM, 5);

    // The rights and build lines wrap to several lines, so they repaint fully on each resize.
    m_RightsStaticText = new wxStaticText(m_Panel, wxID_STATIC, wxEmptyString, wxDefaultPosition,
                                          wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "staticText");
    grid->Add(m_RightsStaticText, wxGBPosition(2, 0), wxGBSpan(1, 2), wxGROW | wxALL, 5);

    m_VersionStaticText = new wxStaticText(m_Panel, wxID_STATIC, wxEmptyString, wxDefaultPosition,
                                           wxDefaultSize, 0, "staticText");
    m_VersionStaticText->SetForegroundColour(grey);
    m_VersionStaticText->SetFont(caption_font);
    grid->Add(m_VersionStaticText, wxGBPosition(1, 1), wxGBSpan(1, 1), wxLEFT | wxRIGHT | wxBOTTOM, 5);

    m_BuildStaticText = new wxStaticText(m_Panel, wxID_STATIC, wxEmptyString, wxDefaultPosition,
                                         wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "staticText");
    grid->Add(m_BuildStaticText, wxGBPosition(3, 0), wxGBSpan(1, 2), wxGROW | wxALL, 5);

    // Extra height goes only to rows 2 and 3, the rights and build lines.
    grid->AddGrowableRow(2);
    grid->AddGrowableRow(3);

    // A 5 x 5 spacer with a 5-pixel border on every side adds 15 pixels of white below the grid.
    panel_sizer->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    wxStaticLine* line =
        new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine");
    main_sizer->Add(line, 0, wxGROW, 0);

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer;
    main_sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    wxButton* ok = new wxButton(this, wxID_OK, _("&OK"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    buttons->AddButton(ok);
    // Realize arranges the buttons in the platform's usual order.
    buttons->Realize();

    // The build line gets the long form at once, so it has text even before ApplyInfo replaces it.
    m_BuildStaticText->SetLabel(GetBuildInfo(long_f));
}

void AboutBoxDialog::SetHeaderBitmap(const wxBitmap& bitmap) {
    m_HeaderStaticBitmap->SetBitmap(bitmap);
    // The texts wrap at the picture's width, so the window takes its width from the picture now.
    m_Panel->Layout();
    // Fit resizes the dialog to the sizer's minimum, which now includes the picture's width.
    if (GetSizer()) {
        GetSizer()->Fit(this);
    }
}

void AboutBoxDialog::ApplyInfo() {
    // Precondition: SetHeaderBitmap has been called with a valid picture. An image that failed to
    // decode arrives here as wxNullBitmap and trips this check in debug builds.
    wxASSERT_MSG(m_HeaderStaticBitmap->GetBitmap().IsOk(), "Header bitmap for About box is empty");
    // A product named "X" gives the title "About X", with "About" translated; it replaces the
    // "About " caption from construction.
    SetTitle(wxString::Format("%s %s", _("About"), m_ProductName));
    m_NameStaticText->SetLabel(m_ProductName);
    m_VersionStaticText->SetLabel(m_ProductVersion);
    m_RightsStaticText->SetLabel(m_RightsNotice);
    m_BuildStaticText->SetLabel(m_BuildText.empty() ? GetBuildInfo(long_f) : m_BuildText);

    // The width of the bitmap control comes from the last layout after SetHeaderBitmap. A picture
    // 294 pixels wide gives a wrap width of 274.
    const int wrap_width = m_HeaderStaticBitmap->GetSize().GetWidth() - 20;
    m_VersionStaticText->Wrap(wrap_width);
    m_RightsStaticText->Wrap(wrap_width);
    m_BuildStaticText->Wrap(wrap_width);

    // The order matters: lay out the panel with the new labels, shrink the panel to fit, then fit
    // the dialog around the panel, and centre it last, because its size has just changed.
    m_Panel->Layout();
    m_Panel->GetSizer()->Fit(m_Panel);
    GetSizer()->Fit(this);
    Centre();
}

// With short_f the result is "wxWidgets x.y.z build". A Linux build with long_f gives "wxWidgets
// x.y.z-Linux-Unicode build".
wxString AboutBoxDialog::GetBuildInfo(wxbuildinfoformat format) {
    wxString build =
        wxString::Format("wxWidgets %d.%d.%d", wxMAJOR_VERSION, wxMINOR_VERSION, wxRELEASE_NUMBER);
    if (format == long_f) {
        build << "-" << built_for_platform();
        build << "-Unicode";
    }
    // Only this suffix passes through translation; the version part stays as formatted.
    build << _(" build");
    return build;
}

wxBitmap AboutBoxDialog::GetBitmapResource(const wxString&) {
    return wxNullBitmap;
}

wxIcon AboutBoxDialog::GetIconResource(const wxString&) {
    return wxNullIcon;
}

wxBitmap BitmapFromMemory(const void* data, size_t length) {
    wxMemoryInputStream stream(data, length);
    wxImage image;
    // wxBITMAP_TYPE_ANY tries each registered image handler in turn, and -1 selects the default
    // image in the file.
    if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1)) {
        // A failed decode returns an invalid bitmap rather than an error, so ApplyInfo's assertion
        // is the first place the failure shows.
        return wxNullBitmap;
    }
    return wxBitmap(image);
}

void FillQuilletAbout(AboutBoxDialog& dialog, int now_year) {
    dialog.m_ProductName = "Orvex Quillet MB";
    dialog.m_ProductVersion = "1.0.7.0";
    // The year is formatted with %d, so the caller's value appears as given.
    dialog.m_RightsNotice = wxString::Format(_("Copyright (C) %d Orvex. All rights reserved."), now_year);
    // On Linux this joins to "wxWidgets x.y.z-Linux-Unicode build.  - Compiled for Linux, powered
    // by wxWidgets", with two blanks because the second part starts with a blank.
    dialog.m_BuildText = wxString::Format(
        "%s. %s", AboutBoxDialog::GetBuildInfo(AboutBoxDialog::long_f),
        wxString::Format(_(" - Compiled for %s, powered by wxWidgets"), built_for_platform()));
    // The picture has to be in place before the caller runs ApplyInfo, which asserts on it and
    // wraps the texts to its width.
    dialog.SetHeaderBitmap(BitmapFromMemory(AboutHeaderImage, AboutHeaderImageSize));
}

void ShowQuilletAbout(wxWindow* main_window) {
    AboutBoxDialog* dialog = new AboutBoxDialog(main_window, 10000, _("About "), wxDefaultPosition,
                                                wxSize(400, 300), wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);
    // The rights line takes the year from the current local date each time the box opens.
    FillQuilletAbout(*dialog, wxDateTime::Now().GetYear());
    dialog->ApplyInfo();
    dialog->ShowModal();
    // Destroy rather than delete lets the toolkit free the top-level window once any pending
    // events for it are handled.
    dialog->Destroy();
}
