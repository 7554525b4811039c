import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete (window as { __PELSO_INTERNALS__?: unknown }).__PELSO_INTERNALS__;
});
import "@testing-library/jest-dom/vitest";
