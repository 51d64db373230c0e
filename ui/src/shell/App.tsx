import { useEffect, useRef, useState } from "react";
import { Group } from "@mantine/core";
import { useSession } from "../auth/authClient";
import { SignInScreen } from "../auth/SignInScreen";
import { useNetworkStatus } from "../auth/useNetworkStatus";
import { onWindowFocus } from "../native";
import { AppProvider } from "../tools/AppContext";
import { MainPanel, type MainPanelProps, type TabValue } from "./MainPanel";
import { focusScreen, useScreenFocus } from "./screenFocus";
import { Sidebar } from "./Sidebar";
import { useAppUpdater } from "./useAppUpdater";

export function MainLayout(props: MainPanelProps) {
  const screen = useRef<HTMLDivElement>(null);
  useScreenFocus(screen, null);
  return (
    <Group ref={screen} data-screen gap={0} wrap="nowrap" pos="relative" h="100vh" align="stretch">
      {/* The left bar comes after the panel in the document, so Tab reaches the tabs first and
          the scheme switch last; it is drawn first. */}
      <MainPanel {...props} />
      <Sidebar />
    </Group>
  );
}

export function App() {
  const session = useSession();
  const networkStatus = useNetworkStatus();
  const { updateReady, installAndRelaunch } = useAppUpdater();
  const [activeTab, setActiveTab] = useState<TabValue>("tools");
  const offline = session !== null && networkStatus !== null && !networkStatus.online;
  const install = () => void installAndRelaunch();
  // Shown again, the window may come back with no control focused: the screen's first field takes it.
  useEffect(() => onWindowFocus(() => focusScreen(undefined, true)), []);
  // Toasts keep clear of the update notice's link (see the stylesheet).
  useEffect(() => {
    document.documentElement.toggleAttribute("data-update-ready", updateReady);
  }, [updateReady]);

  if (session && !offline) {
    return (
      <AppProvider key={session.session?.token} sessionData={session}>
        <MainLayout activeTab={activeTab} onTabChange={setActiveTab} updateReady={updateReady} onInstall={install} />
      </AppProvider>
    );
  }
  return <SignInScreen networkStatus={networkStatus} updateReady={updateReady} installAndRelaunch={install} />;
}
