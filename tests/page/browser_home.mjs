// The browser's home, settings and caches inside its throwaway profile
// folder: a test run touches nothing of the user's own.
import { join } from "node:path";

export function browserEnvironment(profile) {
  return {
    ...process.env,
    HOME: profile,
    XDG_CONFIG_HOME: join(profile, "config"),
    XDG_CACHE_HOME: join(profile, "cache"),
  };
}
