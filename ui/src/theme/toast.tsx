import type { CSSProperties } from "react";
import { Toaster, toast } from "sonner";
import { CircleCheck, CircleX } from "lucide-react";

// The library caps a toast at its own fixed width; ours is as wide as its text, up to the
// window's width less the offsets on both sides.
const toasterWidth = { "--width": "calc(100vw - 30px)" } as CSSProperties;

export function ToastContainer() {
  return (
    <Toaster
      position="bottom-left"
      offset={15}
      style={toasterWidth}
      duration={3000}
      toastOptions={{ unstyled: true, classNames: { toast: "toast" } }}
      icons={{
        success: <CircleCheck size={18} strokeWidth={1.5} className="toast-success-icon" />,
        error: <CircleX size={18} strokeWidth={1.5} className="toast-error-icon" />,
      }}
    />
  );
}

export const notify = {
  success: (message: string) => toast.success(message),
  error: (message: string) => toast.error(message),
};
