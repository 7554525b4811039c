import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// The machines are shared: waiting for the page may take longer than usual.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete (window as { __PELSO_INTERNALS__?: unknown }).__PELSO_INTERNALS__;
});
