import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderWithTheme } from "../test/render";
import { ERROR_TOAST_MS, SUCCESS_TOAST_MS, ToastContainer, notify } from "./toast";

// The toast library closes toasts on animation frames.
beforeEach(() =>
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame", "cancelAnimationFrame"] }),
);
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const pass = async (ms: number) => {
  for (let t = 0; t < ms; t += 100) await act(async () => vi.advanceTimersByTime(100));
};

// jsdom lays nothing out: toasts get the footer's corner, everything else no box at all.
const toastBox = { left: 100, top: 384, right: 600, bottom: 426 };
function layOutToasts() {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const box = this.closest("[data-sonner-toast]") ? toastBox : { left: 0, top: 0, right: 0, bottom: 0 };
    return { ...box, x: box.left, y: box.top, width: box.right - box.left, height: box.bottom - box.top, toJSON: () => box } as DOMRect;
  });
}
const onToast = { clientX: 300, clientY: 400 };
const offToast = { clientX: 300, clientY: 100 };

describe("toasts", () => {
  it("a failure says it briefly, gives the raw error on demand and outlasts a success by seconds", async () => {
    renderWithTheme(<ToastContainer />);
    await act(async () => {
      notify.failure("Failed to install Breaker.", "Unknown extension prefix: brk. If this keeps happening, please contact support.");
    });
    await pass(100);
    expect(screen.getByText("Failed to install Breaker.")).toBeInTheDocument();
    expect(screen.queryByText(/Unknown extension prefix/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Details" }));
    expect(screen.getByText(/^Unknown extension prefix: brk\./)).toBeInTheDocument();

    await pass(SUCCESS_TOAST_MS + 1000);
    expect(screen.getByText("Failed to install Breaker.")).toBeInTheDocument();
    await pass(ERROR_TOAST_MS - SUCCESS_TOAST_MS);
    expect(screen.queryByText("Failed to install Breaker.")).toBeNull();
  });

  // The web view may never report the pointer leaving the toasts (the Details button it was on is
  // gone); every toast still closes once the pointer is seen elsewhere.
  it("pointed at, a toast waits; once the pointer is elsewhere it and every later one close on their own", async () => {
    layOutToasts();
    renderWithTheme(<ToastContainer />);
    await act(async () => {
      notify.failure("Couldn\u2019t open the link.", "https://maker.test\nOperation not supported");
    });
    await pass(100);
    const failure = screen.getByText("Couldn\u2019t open the link.");
    fireEvent.mouseEnter(failure.closest("ol")!, onToast);
    fireEvent.mouseMove(failure, onToast);
    fireEvent.click(screen.getByRole("button", { name: "Details" }));
    await pass(ERROR_TOAST_MS + 2000);
    expect(screen.getByText("Couldn\u2019t open the link.")).toBeInTheDocument();

    fireEvent.mouseMove(document.body, offToast);
    await pass(ERROR_TOAST_MS + 1000);
    expect(screen.queryByText("Couldn\u2019t open the link.")).toBeNull();

    await act(async () => {
      notify.success("Tessellate successfully installed.");
    });
    await pass(SUCCESS_TOAST_MS + 1000);
    expect(screen.queryByText("Tessellate successfully installed.")).toBeNull();
  });

  it("a newer toast closes the older ones, and a closed toast never shows again", async () => {
    renderWithTheme(<ToastContainer />);
    await act(async () => {
      notify.error("Couldn\u2019t check for updates.");
    });
    await pass(500);
    await act(async () => {
      notify.success("Nimbus successfully installed.");
    });
    await pass(1000);
    expect(screen.queryByText("Couldn\u2019t check for updates.")).toBeNull();
    for (let t = 0; t < ERROR_TOAST_MS; t += 500) {
      await pass(500);
      expect(screen.queryByText("Couldn\u2019t check for updates.")).toBeNull();
    }
    expect(screen.queryByText("Nimbus successfully installed.")).toBeNull();
  });
});
