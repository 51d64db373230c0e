import { Toaster, toast } from "sonner";
import { CircleCheck, CircleX } from "lucide-react";

export function ToastContainer() {
  return (
    <Toaster
      position="bottom-left"
      offset={15}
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
