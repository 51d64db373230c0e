import { act, render } from "@testing-library/react";
import { MantineProvider, useMantineColorScheme } from "@mantine/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { colorSchemeManager, theme } from "./theme";
import { WindowBackground } from "./WindowBackground";

const command = "plugin:window|set_background_color";
let bridge: StandInBridge;
let setScheme: (scheme: "light" | "dark" | "auto") => void = () => {};

function SchemeHandle() {
  setScheme = useMantineColorScheme().setColorScheme;
  return null;
}

function start() {
  render(
    <MantineProvider theme={theme} defaultColorScheme="auto" colorSchemeManager={colorSchemeManager}>
      <WindowBackground />
      <SchemeHandle />
    </MantineProvider>,
  );
}

const flush = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};
const sent = () => bridge.calls.filter((c) => c.cmd === command).map((c) => c.args.value);

beforeEach(() => {
  localStorage.clear();
  bridge = new StandInBridge().on(command, () => null);
});
afterEach(() => {
  bridge.detach();
  vi.restoreAllMocks();
});

describe("the window's background follows the chosen scheme", () => {
  it.each([
    ["nothing stored (the system's)", null, null],
    ["a stored dark scheme", "dark", "#21201f"],
    ["a stored light scheme", "light", "#eae9e5"],
  ])("at start with %s", async (_what, stored, expected) => {
    if (stored) localStorage.setItem("ostrel-color-scheme", stored);
    start();
    await flush();
    expect(sent().at(-1)).toBe(expected);
  });

  it("tells every change of the scheme", async () => {
    start();
    await flush();
    await act(async () => setScheme("dark"));
    await flush();
    await act(async () => setScheme("light"));
    await flush();
    expect(sent().slice(-2)).toEqual(["#21201f", "#eae9e5"]);
  });

  it("a native side without the command only has it logged", async () => {
    bridge.detach();
    bridge = new StandInBridge();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem("ostrel-color-scheme", "dark");
    start();
    await flush();
    expect(warn).toHaveBeenCalledWith("Failed to set the window background:", `Command ${command} not found`);
  });
});
