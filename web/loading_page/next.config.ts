import path from "node:path";
import type { NextConfig } from "next";

// Built like the real page (a static export, the repository as the bundler's
// root) so the two differ only in what they show.
const nextConfig: NextConfig = {
  output: "export",
  images: { unoptimized: true },
  turbopack: { root: path.join(__dirname, "../..") },
  outputFileTracingRoot: path.join(__dirname, "../.."),
};

export default nextConfig;
