import { useState, type CSSProperties } from "react";
import { Toaster, toast } from "sonner";
import { CircleCheck, CircleX } from "lucide-react";

export const SUCCESS_TOAST_MS = 3000;
// Long enough to read a failure and reach for its details; pointing at it holds it longer.
export const ERROR_TOAST_MS = 8000;

// Toasts sit in the footer's right part, level with the ownership text, where they cover no
// control on any screen: the update notice's link is on the footer's left, the scheme switch in
// the left bar. Their width stops short of that link.
const toasterWidth = { "--width": "335px" } as CSSProperties;

export function ToastContainer() {
  return (
    <Toaster
      position="bottom-right"
      offset={{ right: 15, bottom: 4 }}
      style={toasterWidth}
      duration={SUCCESS_TOAST_MS}
      toastOptions={{ unstyled: true, classNames: { toast: "toast" } }}
      icons={{
        success: <CircleCheck size={18} strokeWidth={1.5} className="toast-success-icon" />,
        error: <CircleX size={18} strokeWidth={1.5} className="toast-error-icon" />,
      }}
    />
  );
}

/** The raw text behind a failure, shown when asked for; selectable, so it can be sent on. */
function Details({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  if (open) return <span className="toast-detail">{text}</span>;
  return (
    <button type="button" className="link-button toast-details" onClick={() => setOpen(true)}>
      Details
    </button>
  );
}

export const notify = {
  success: (message: string) => toast.success(message),
  error: (message: string) => toast.error(message, { duration: ERROR_TOAST_MS }),
  /** A short failure message, with the raw error behind "Details". */
  failure: (message: string, detail: string) =>
    toast.error(message, { duration: ERROR_TOAST_MS, description: <Details text={detail} /> }),
};
