import { defineConfig } from "vitest/config";

// Page tests run in jsdom; the page's own build stays with Next.js.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/setup.ts"],
    css: { modules: { classNameStrategy: "non-scoped" } },
    restoreMocks: true,
    // Machines are shared and jsdom start-up is heavy: generous limits, few workers.
    testTimeout: 30_000,
    maxWorkers: 3,
  },
});
