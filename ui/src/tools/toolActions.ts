import { invoke } from "../native";
import { notify } from "../theme/toast";
import { checkInstalled } from "./toolCommands";
import type { ToolState } from "./types";

export interface ToolRef {
  name: string;
  prefix: string;
  version: string;
}

type Update = (prefix: string, fields: Partial<ToolState>) => void;

/**
 * Records what the disk holds once an action has ended, so both tabs show the version that
 * actually landed (a package may bring another version than the list names). The check cannot
 * see every kind of installation (a plug-in bundle reports nothing); then `fallback` stands.
 */
async function recordInstalled(prefix: string, updateToolState: Update, fallback: string | null): Promise<void> {
  if (prefix === "") return;
  const found = await checkInstalled(prefix);
  updateToolState(prefix, { installed: found ?? fallback });
}

export async function installTool(tool: ToolRef, updateToolState: Update): Promise<void> {
  const request = { prefix: tool.prefix };
  try {
    await invoke("install_from_server_command", { request });
  } catch (e) {
    notify.failure(`Failed to install ${tool.name}.`, String(e));
    await removePartialInstall(tool, updateToolState);
    return;
  }
  console.log(`${tool.name} v${tool.version} successfully installed.`);
  notify.success(`${tool.name} successfully installed.`);
  await recordInstalled(tool.prefix, updateToolState, tool.version);
}

async function removePartialInstall(tool: ToolRef, updateToolState: Update): Promise<void> {
  const request = { prefix: tool.prefix };
  let removalTried = false;
  try {
    const found = await invoke<string | null>("check_tool_installed_command", { request });
    if (found !== null && found !== undefined) {
      removalTried = true;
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
  // A removal that failed, or left another kind of installation behind, shows as installed.
  if (removalTried) await recordInstalled(tool.prefix, updateToolState, null);
  else if (tool.prefix !== "") updateToolState(tool.prefix, { installed: null });
}

export async function uninstallTool(tool: ToolRef, updateToolState: Update): Promise<void> {
  try {
    await invoke("uninstall_tool_command", { request: { prefix: tool.prefix } });
  } catch (e) {
    notify.failure(`Failed to uninstall ${tool.name}.`, String(e));
    await recordInstalled(tool.prefix, updateToolState, null);
    return;
  }
  console.log(`${tool.name} successfully uninstalled.`);
  notify.success(`${tool.name} successfully uninstalled.`);
  // One uninstallation removes one kind of installation; another may still be there.
  await recordInstalled(tool.prefix, updateToolState, null);
}

export async function updateTool(tool: { name: string; prefix: string }, latest: string, updateToolState: Update): Promise<void> {
  try {
    await invoke("install_from_server_command", { request: { prefix: tool.prefix } });
  } catch (e) {
    notify.failure(`Failed to install ${tool.name}.`, String(e));
    // A failed update may have replaced or removed files already.
    await recordInstalled(tool.prefix, updateToolState, null);
    return;
  }
  notify.success(`${tool.name} updated to v${latest}.`);
  await recordInstalled(tool.prefix, updateToolState, latest);
}
