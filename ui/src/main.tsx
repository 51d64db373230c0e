import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { MantineProvider } from "@mantine/core";
import "@mantine/core/styles.css";
import "@fontsource/dm-mono/300.css";
import "@fontsource/dm-mono/400.css";
import "@fontsource/dm-mono/500.css";
import "@fontsource-variable/dm-sans/wght.css";
import "@fontsource/eb-garamond/latin-400.css";
import "@fontsource/eb-garamond/latin-400-italic.css";
import "@fontsource/eb-garamond/latin-700.css";
import "@fontsource/eb-garamond/latin-700-italic.css";
import "./theme/styles.css";
import { colorSchemeManager, cssVariablesResolver, theme } from "./theme/theme";
import { ToastContainer } from "./theme/toast";
import { WindowBackground } from "./theme/WindowBackground";
import { App } from "./shell/App";
import { wrapTabFocus } from "./shell/focusWrap";

document.addEventListener("contextmenu", (e) => e.preventDefault());
wrapTabFocus();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MantineProvider
      theme={theme}
      defaultColorScheme="auto"
      colorSchemeManager={colorSchemeManager}
      cssVariablesResolver={cssVariablesResolver}
    >
      <WindowBackground />
      <ToastContainer />
      <App />
    </MantineProvider>
  </StrictMode>,
);
