export type ToolAction = { kind: "buy"; label: string } | { kind: "install"; label: "Install" } | { kind: "uninstall"; label: "Uninstall" };

export function chooseAction(purchased: boolean, price: number, installed: string | null | undefined): ToolAction {
  if (!purchased) return { kind: "buy", label: `Buy $${String(price)}` };
  if (installed === null || installed === undefined || installed === "") return { kind: "install", label: "Install" };
  return { kind: "uninstall", label: "Uninstall" };
}
