// A general About box (picture, product name, version, rights and build lines) and the program's own use
// of it for the Help menu.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>

class wxPanel;
class wxStaticBitmap;
class wxStaticText;

// The caller sets the four texts and the header picture, then calls ApplyInfo.
class AboutBoxDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(AboutBoxDialog);
    wxDECLARE_EVENT_TABLE();

  public:
    enum wxbuildinfoformat { short_f, long_f };

    AboutBoxDialog();
    AboutBoxDialog(wxWindow* parent, wxWindowID id = 10000, const wxString& caption = _("About "),
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                   long style = wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);

    bool Create(wxWindow* parent, wxWindowID id = 10000, const wxString& caption = _("About "),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);
    void CreateControls();

    void SetHeaderBitmap(const wxBitmap& bitmap);
    // Copies the texts into the window; the version, rights and build lines wrap 20 pixels inside the
    // picture's width.
    void ApplyInfo();

    // "wxWidgets x.y.z"; the long form adds the platform the program was built for and "-Unicode build".
    static wxString GetBuildInfo(wxbuildinfoformat format);

    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxPanel* m_Panel = nullptr;
    wxStaticBitmap* m_HeaderStaticBitmap = nullptr;
    wxStaticText* m_NameStaticText = nullptr;
    wxStaticText* m_RightsStaticText = nullptr;
    wxStaticText* m_VersionStaticText = nullptr;
    wxStaticText* m_BuildStaticText = nullptr;
    wxString m_ProductName;
    wxString m_ProductVersion;
    wxString m_RightsNotice;
    wxString m_BuildText;  // empty: the long build information
};

// Decodes an image of any registered type (the PNG handler must be registered) from memory. An image
// that does not decode gives an invalid bitmap.
wxBitmap BitmapFromMemory(const void* data, size_t length);

// The program's About texts and picture. The rights line carries the year of `now_year`.
void FillQuilletAbout(AboutBoxDialog& dialog, int now_year);

// The Help menu's About command: a new box each time, filled, shown modally and destroyed.
void ShowQuilletAbout(wxWindow* main_window);
