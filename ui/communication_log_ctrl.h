// The communication log's text control. GTK's multi-line control has no maximum length, so this one
// keeps it: text that takes it beyond its limit raises the control's maximum-length event, as a
// native limit would, and the main window empties the log.
#pragma once

#include <wx/textctrl.h>

class CommunicationLogCtrl : public wxTextCtrl {
  public:
    CommunicationLogCtrl(wxWindow* parent, wxWindowID id, long style, const wxString& name);

    void SetMaxLength(unsigned long length) override { max_length_ = static_cast<long>(length); }
    // Every append of the devices and of the main window ends here.
    void WriteText(const wxString& text) override;

  private:
    long max_length_ = 0;  // 0: no limit
};
