import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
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
  // Once the focus leaves the toasts, and again once the last of them closes, the library sends it
  // back to where it was before it entered them (meant for its own hotkey): Tab from a toast would
  // come back to the control before it, round and round. It never hears of focus in our toasts.
  useEffect(() => {
    const keepOut = (e: FocusEvent) => {
      if (e.target instanceof Element && e.target.closest("[data-sonner-toaster]")) e.stopPropagation();
    };
    document.addEventListener("focusin", keepOut, true);
    document.addEventListener("focusout", keepOut, true);
    return () => {
      document.removeEventListener("focusin", keepOut, true);
      document.removeEventListener("focusout", keepOut, true);
    };
  }, []);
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
 * Closes its toast after `ms`, not counting the time the pointer rests on it. The pointer is
 * followed on the whole document: the web view does not always report it leaving the toasts
 * (not when the element it was on went away), and the library's own pause then never ended.
 */
function Expiring({ id, ms, children }: { id: string; ms: number; children: ReactNode }) {
  const self = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    const box = () => (self.current?.closest("[data-sonner-toast]") ?? self.current)?.getBoundingClientRect();
    let left = ms;
    let started = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let pointedAt = false;
    const run = () => {
      started = Date.now();
      timer = setTimeout(() => toast.dismiss(id), left);
    };
    const hold = () => {
      clearTimeout(timer);
      left -= Date.now() - started;
    };
    const follow = (e: MouseEvent) => {
      const r = box();
      const over = !!r && e.clientX >= r.left && e.clientX < r.right && e.clientY >= r.top && e.clientY < r.bottom;
      if (over === pointedAt) return;
      pointedAt = over;
      if (over) hold();
      else run();
    };
    // Out of the window: nothing points at the toast any more.
    const leaveWindow = (e: MouseEvent) => {
      if (e.relatedTarget !== null || !pointedAt) return;
      pointedAt = false;
      run();
    };
    document.addEventListener("mousemove", follow);
    document.addEventListener("mouseout", leaveWindow);
    run();
    return () => {
      clearTimeout(timer);
      document.removeEventListener("mousemove", follow);
      document.removeEventListener("mouseout", leaveWindow);
    };
  }, [id, ms]);
  return <span ref={self}>{children}</span>;
}

/**
 * A failure in a few words, one line high; the raw text behind it shows when asked for, on one
 * more line that a click selects whole, so it can be sent on.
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
      {open && (
        <span className="toast-detail" title={detail}>
          {detail}
        </span>
      )}
    </>
  );
}

let lastId = 0;

// One toast at a time: a newer one closes the older ones, which would otherwise wait behind it
// and show again, out of context, once it closed.
function show(kind: "success" | "error", message: ReactNode, ms: number) {
  toast.dismiss();
  const id = `toast-${++lastId}`;
  const body = (
    <Expiring id={id} ms={ms}>
      {message}
    </Expiring>
  );
  return toast[kind](body, { id, duration: Infinity });
}

export const notify = {
  success: (message: string) => show("success", message, SUCCESS_TOAST_MS),
  error: (message: string) => show("error", message, ERROR_TOAST_MS),
  /** A short failure message, with the raw error behind "Details". */
  failure: (message: string, detail: string) =>
    show("error", <Failure message={message} detail={detail} />, ERROR_TOAST_MS),
};
