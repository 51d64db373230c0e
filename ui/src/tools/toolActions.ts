import { invoke } from "../native";
import { notify } from "../theme/toast";
import type { ToolState } from "./types";

export interface ToolRef {
  name: string;
  prefix: string;
  version: string;
}

type Update = (prefix: string, fields: Partial<ToolState>) => void;

export async function installTool(tool: ToolRef, updateToolState: Update): Promise<void> {
  const request = { prefix: tool.prefix };
  try {
    await invoke("install_from_server_command", { request });
  } catch (e) {
    notify.error(`Failed to install ${tool.name}\n${String(e)}`);
    await removePartialInstall(tool, updateToolState);
    return;
  }
  console.log(`${tool.name} v${tool.version} successfully installed.`);
  notify.success(`${tool.name} successfully installed.`);
  if (tool.prefix !== "") updateToolState(tool.prefix, { installed: tool.version });
}

async function removePartialInstall(tool: ToolRef, updateToolState: Update): Promise<void> {
  const request = { prefix: tool.prefix };
  try {
    const found = await invoke<string | null>("check_tool_installed_command", { request });
    if (found !== null && found !== undefined) {
      try {
        await invoke("uninstall_tool_command", { request });
        console.log(`Partial install of ${tool.name} (${tool.prefix}) removed successfully.`);
      } catch (e) {
        console.error(`Failed to remove partial install of ${tool.name} (${tool.prefix}):`, e);
      }
    }
  } catch (e) {
    console.error(`Failed to remove partial install of ${tool.name} (${tool.prefix}):`, e);
  }
  if (tool.prefix !== "") updateToolState(tool.prefix, { installed: null });
}

export async function uninstallTool(tool: ToolRef, updateToolState: Update): Promise<void> {
  try {
    await invoke("uninstall_tool_command", { request: { prefix: tool.prefix } });
  } catch (e) {
    notify.error(`Failed to uninstall ${tool.name}\n${String(e)}`);
    return;
  }
  console.log(`${tool.name} successfully uninstalled.`);
  notify.success(`${tool.name} successfully uninstalled.`);
  if (tool.prefix !== "") updateToolState(tool.prefix, { installed: null });
}
