#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>

#include "shell/start_notice.h"

namespace ostrel::shell {

void tell_start_failure(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  // Someone at a terminal has read it already.
  if (::isatty(STDERR_FILENO)) return;
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // The running copy's window stays above others and would cover it.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace ostrel::shell
