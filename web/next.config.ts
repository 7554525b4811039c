import path from "node:path";
import type { NextConfig } from "next";

// The page is embedded into the executable as files, so it must build to a
// plain static export with no server behind it. The translation catalogs live
// beside web/ in locales/, shared with the native side, so the bundler's root
// is the repository.
const nextConfig: NextConfig = {
  output: "export",
  images: { unoptimized: true },
  turbopack: { root: path.join(__dirname, "..") },
  outputFileTracingRoot: path.join(__dirname, ".."),
};

export default nextConfig;
