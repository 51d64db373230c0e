import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import {
  ActionIcon,
  Avatar,
  Box,
  Group,
  ScrollArea,
  Stack,
  Switch,
  Text,
  TextInput,
  Tooltip,
  UnstyledButton,
} from "@mantine/core";
import { Award, Camera, CaseSensitive, Check, LogOut, Package, Pen, RefreshCw, RotateCwSquare, User, UserPen, X } from "lucide-react";
import { authClient } from "../auth/authClient";
import { getAppVersion, invoke } from "../native";
import { ownershipNotice } from "../settings";
import { notify } from "../theme/toast";
import { LoyaltyForm } from "../loyalty/LoyaltyForm";
import { useAppContext } from "../tools/AppContext";
import { ToolsPanel } from "../tools/ToolsPanel";
import { UpdatesPanel } from "../updates/UpdatesPanel";
import { initials } from "./initials";
import { sanitizeName } from "./sanitizeName";
import { UpdateNotice } from "./UpdateNotice";
import { useStoredFlag } from "./useStoredFlag";

export type TabValue = "tools" | "updates" | "loyalty";

const tabs: { label: string; value: TabValue; Icon: typeof Package }[] = [
  { label: "Tools", value: "tools", Icon: Package },
  { label: "Updates", value: "updates", Icon: RotateCwSquare },
  { label: "Loyalty", value: "loyalty", Icon: Award },
];

type ImageState = "unknown" | "loads" | "fails";

export interface MainPanelProps {
  activeTab: TabValue;
  onTabChange: (tab: TabValue) => void;
  updateReady: boolean;
  onInstall: () => void;
}

export function MainPanel({ activeTab, onTabChange, updateReady, onInstall }: MainPanelProps) {
  const { hasUpdates, sessionData, refreshAll, toolsLoading } = useAppContext();
  const user = sessionData?.user;
  const displayName = user?.customerName || user?.name || "";
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState("");
  const [version, setVersion] = useState("");
  const [image, setImage] = useState<ImageState>("unknown");
  const [hover, setHover] = useState(false);
  const [useImage, setUseImage] = useStoredFlag("use-profile-image");
  const avatarButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    getAppVersion().then(setVersion, (e) => console.error("Failed to read the version:", e));
  }, []);

  const imageUrl = user?.image ?? null;
  useEffect(() => {
    if (!imageUrl) {
      setImage("fails");
      return;
    }
    let current = true;
    setImage("unknown");
    const probe = new Image();
    probe.onload = () => current && setImage("loads");
    probe.onerror = () => {
      if (!current) return;
      setImage("fails");
      setUseImage(false);
    };
    probe.src = imageUrl;
    return () => {
      current = false;
    };
  }, [imageUrl, setUseImage]);

  // Closing without saving, as the avatar does; the focus goes back to the avatar, which opened it.
  const closeEditor = () => {
    setName(displayName);
    setEditing(false);
    avatarButton.current?.focus();
  };
  const closeOnEscape = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    closeEditor();
  };

  const submitName = async () => {
    setEditing(false);
    avatarButton.current?.focus();
    const clean = sanitizeName(name).trim();
    if (clean === "") return;
    try {
      const result = await authClient.updateUser({ customerName: clean });
      if (result.error) throw result.error;
      notify.success("Name successfully updated.");
    } catch (e) {
      console.error("Failed to update name:", e);
      notify.error("Failed to update your name.");
    }
  };

  const logOut = async () => {
    try {
      await invoke("delete_user_identity_command");
    } catch (e) {
      console.error("Failed to delete user identity:", e);
    }
    try {
      await authClient.signOut();
    } finally {
      window.location.reload();
    }
  };

  const anyUpdate = Object.values(hasUpdates).some((v) => v === true);

  let placeholder: ReactNode;
  if (hover && editing) placeholder = <X size={16} color="var(--accent)" strokeWidth={1.5} data-icon="x" />;
  else if (hover && displayName === "") placeholder = <UserPen size={16} color="var(--accent)" strokeWidth={1.5} data-icon="user-pen" />;
  else if (hover) placeholder = <Pen size={12} color="var(--accent)" strokeWidth={2} data-icon="pen" />;
  else if (displayName !== "") placeholder = initials(displayName);
  else placeholder = <User size={16} strokeWidth={1.5} data-icon="user" />;
  const showImage = useImage && !hover && !!imageUrl;

  return (
    <Stack w={570} h="100%" gap={0} justify="space-between" style={{ flex: "none" }}>
      <Group
        h={50}
        pr={15}
        wrap="nowrap"
        gap={0}
        justify="space-between"
        className="panel-title-container"
      >
        <Group gap={0} wrap="nowrap" h="100%" grow style={{ flex: 1, minWidth: 0 }} role="tablist">
          {tabs.map(({ label, value, Icon }) => (
            <Group
              key={value}
              role="tab"
              tabIndex={0}
              aria-selected={activeTab === value}
              data-active={activeTab === value}
              className="menu-item"
              h="100%"
              pt={11}
              pb={13}
              gap={8}
              justify="center"
              wrap="nowrap"
              onClick={() => onTabChange(value)}
              onKeyDown={(e) => {
                if (e.key !== "Enter" && e.key !== " ") return;
                e.preventDefault();
                onTabChange(value);
              }}
            >
              <Box pos="relative" style={{ display: "flex" }}>
                <Icon size={16} strokeWidth="var(--menu-icon-thickness)" />
                {value === "updates" && anyUpdate && <span className="updates-dot" data-testid="updates-dot" />}
              </Box>
              <Text size="md" className="menu-item-label">
                {label}
              </Text>
            </Group>
          ))}
        </Group>
        <Group gap={8} wrap="nowrap" pl={15} style={{ flex: "none" }} onKeyDown={editing ? closeOnEscape : undefined}>
          {!editing ? (
            <ActionIcon aria-label="Refresh" aria-busy={toolsLoading || undefined} onClick={refreshAll}>
              <RefreshCw size={16} strokeWidth={1.5} className={toolsLoading ? "refreshing" : undefined} />
            </ActionIcon>
          ) : (
            <>
              <TextInput
                label="Display name"
                autoFocus
                onFocus={(e) => e.currentTarget.select()}
                w={150}
                mr={8}
                // Label and field together stay within the header strip.
                styles={{ input: { height: 25, minHeight: 25 } }}
                value={name}
                onChange={(e) => setName(sanitizeName(e.currentTarget.value))}
                onKeyDown={(e) => {
                  if (e.key !== "Enter") return;
                  // The focus moves to the avatar at once; this Enter must not press it too.
                  e.preventDefault();
                  void submitName();
                }}
                rightSectionWidth={20}
                rightSection={
                  <ActionIcon size={14} aria-label="Save name" onClick={() => void submitName()}>
                    <Check size={14} />
                  </ActionIcon>
                }
              />
              <Tooltip label="Log out">
                <ActionIcon aria-label="Log out" onClick={() => void logOut()}>
                  <LogOut size={16} strokeWidth={1.5} />
                </ActionIcon>
              </Tooltip>
              {image === "loads" && (
                <Switch
                  aria-label="Use profile image"
                  wrapperProps={{ title: "Use profile image" }}
                  checked={useImage}
                  onChange={(e) => setUseImage(e.currentTarget.checked)}
                  thumbIcon={useImage ? <Camera size={13} strokeWidth={2} /> : <CaseSensitive size={13} strokeWidth={2} />}
                />
              )}
            </>
          )}
          <UnstyledButton
            ref={avatarButton}
            className="avatar-button"
            data-testid="avatar"
            aria-label={editing ? "Close profile editor" : "Edit profile"}
            aria-expanded={editing}
            onMouseEnter={() => setHover(true)}
            onMouseLeave={() => setHover(false)}
            onClick={() => {
              // Opened or closed unsaved, the field holds the name the avatar shows.
              setName(displayName);
              setEditing(!editing);
            }}
          >
            <Avatar src={showImage ? imageUrl : null} alt={displayName}>
              {placeholder}
            </Avatar>
          </UnstyledButton>
        </Group>
      </Group>
      <Box>
        <Box display={activeTab === "tools" ? "block" : "none"}>
          <ToolsPanel />
        </Box>
        <Box display={activeTab === "updates" ? "block" : "none"}>
          <UpdatesPanel />
        </Box>
        <Box display={activeTab === "loyalty" ? "block" : "none"}>
          <ScrollArea h={334} mb={-1}>
            <Box p={20} h={334}>
              <LoyaltyForm />
            </Box>
          </ScrollArea>
        </Box>
      </Box>
      <Group
        className="footer"
        px={15}
        gap={8}
        style={{ flex: 1, zIndex: 1, width: "100%" }}
        justify="space-between"
        wrap="nowrap"
        bg="var(--mantine-color-body)"
      >
        {updateReady && <UpdateNotice onInstall={onInstall} className="footer-line" />}
        <Text className="mono footer-text footer-line" ta="right" style={{ fontSize: 10, opacity: 0.6, flex: 1 }}>
          {version !== "" ? `v${version} ` : ""}
          {ownershipNotice(new Date().getFullYear())}
        </Text>
      </Group>
    </Stack>
  );
}
