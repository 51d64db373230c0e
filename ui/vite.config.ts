/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { loadBuildSettings } from "./build-settings.ts";

export default defineConfig({
  plugins: [react()],
  define: {
    __OSTREL_SETTINGS__: JSON.stringify(loadBuildSettings()),
  },
  build: {
    outDir: process.env.OSTREL_UI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // The page runs under a policy that forbids inline scripts.
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    env: { TZ: "UTC" },
    // Rendering the kit's components in jsdom is slow on a loaded machine (the suite shares it with
    // the rest of CTest), so few workers and roomy time limits.
    maxWorkers: 3,
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
