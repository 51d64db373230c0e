import { useEffect, useState } from "react";
import { Box, Stack, Switch, useComputedColorScheme, useMantineColorScheme } from "@mantine/core";
import { Moon, Sun } from "lucide-react";
import logoLight from "../assets/logomark-light.png";
import logoDark from "../assets/logomark-dark.png";

export function Sidebar() {
  const computed = useComputedColorScheme("light");
  const { setColorScheme } = useMantineColorScheme();
  const [dark, setDark] = useState(computed === "dark");
  useEffect(() => setDark(computed === "dark"), [computed]);

  return (
    <Stack w={70} h="100%" pt={15} pb={18} align="center" justify="space-between" className="sidebar" style={{ flex: "none", order: -1 }}>
      <Box w={40} h={40} className="logo" style={{ borderRadius: "var(--mantine-radius-md)", display: "flex", alignItems: "center", justifyContent: "center" }}>
        <img src={computed === "light" ? logoLight : logoDark} alt="" width={25} style={{ display: "block" }} />
      </Box>
      <Switch
        aria-label="Dark scheme"
        wrapperProps={{ title: "Dark scheme" }}
        className="scheme-switch"
        checked={dark}
        onChange={(e) => {
          const next = e.currentTarget.checked;
          setDark(next);
          setTimeout(() => setColorScheme(next ? "dark" : "light"), 150);
        }}
        thumbIcon={dark ? <Moon size={12} strokeWidth={2} /> : <Sun size={12} strokeWidth={2} />}
      />
    </Stack>
  );
}
