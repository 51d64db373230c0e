import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page runs under a policy that forbids inline scripts.
    modulePreload: { polyfill: false },
  },
});
