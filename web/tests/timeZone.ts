import { afterEach, beforeEach } from "vitest";

// Runs the enclosing tests with the machine's clock in `zone`, as a person's would be.
export function inTimeZone(zone: string) {
  let before: string | undefined;
  beforeEach(() => {
    before = process.env.TZ;
    process.env.TZ = zone;
  });
  afterEach(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}
