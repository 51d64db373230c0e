import { useState, type CSSProperties } from "react";
import { Toaster, toast } from "sonner";
import { CircleCheck, CircleX } from "lucide-react";

export const SUCCESS_TOAST_MS = 3000;
// Long enough to read a failure and reach for its details; pointing at it holds it longer.
export const ERROR_TOAST_MS = 8000;

// Toasts sit in the footer, right-aligned and level with the ownership text, where they cover no
// control on any screen (the scheme switch is in the left bar). While the update notice shows,
// its link takes the footer's left part and the stylesheet narrows the room to stop short of it.
const toasterWidth = { "--width": "var(--toast-room, 540px)" } as CSSProperties;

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

/**
 * A failure in a few words, one line high; the raw text behind it shows when asked for, and is
 * selectable, so it can be sent on.
 */
function Failure({ message, detail }: { message: string; detail: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      {message}
      {!open && (
        <>
          {" "}
          <button type="button" className="link-button toast-details" onClick={() => setOpen(true)}>
            Details
          </button>
        </>
      )}
      {open && <span className="toast-detail">{detail}</span>}
    </>
  );
}

export const notify = {
  success: (message: string) => toast.success(message),
  error: (message: string) => toast.error(message, { duration: ERROR_TOAST_MS }),
  /** A short failure message, with the raw error behind "Details". */
  failure: (message: string, detail: string) =>
    toast.error(<Failure message={message} detail={detail} />, { duration: ERROR_TOAST_MS }),
};
