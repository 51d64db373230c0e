import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderWithTheme } from "../test/render";
import { ERROR_TOAST_MS, SUCCESS_TOAST_MS, ToastContainer, notify } from "./toast";

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] }));
afterEach(() => vi.useRealTimers());

const pass = async (ms: number) => {
  for (let t = 0; t < ms; t += 100) await act(async () => vi.advanceTimersByTime(100));
};

describe("toasts", () => {
  it("a failure says it briefly, gives the raw error on demand and outlasts a success by seconds", async () => {
    renderWithTheme(<ToastContainer />);
    await act(async () => {
      notify.success("Nimbus successfully installed.");
      notify.failure("Failed to install Breaker.", "Unknown extension prefix: brk. If this keeps happening, please contact support.");
    });
    await pass(100);
    expect(screen.getByText("Failed to install Breaker.")).toBeInTheDocument();
    expect(screen.queryByText(/Unknown extension prefix/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Details" }));
    expect(screen.getByText(/^Unknown extension prefix: brk\./)).toBeInTheDocument();

    await pass(SUCCESS_TOAST_MS + 3000);
    expect(screen.queryByText("Nimbus successfully installed.")).toBeNull();
    expect(screen.getByText("Failed to install Breaker.")).toBeInTheDocument();
    await pass(ERROR_TOAST_MS - SUCCESS_TOAST_MS - 3000 + 1000);
    expect(screen.queryByText("Failed to install Breaker.")).toBeNull();
  });
});
