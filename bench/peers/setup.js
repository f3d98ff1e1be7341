#!/usr/bin/env node
// `npm run bench:setup`: installs and builds the native benchmark peer
// (@pulsar-edit/fuzzy-native) in this folder, apart from the project's own
// dependencies, so that a machine where it cannot build still passes `npm ci`.
// It never fails: where the peer cannot be had, the benchmark skips it and says why.
//
// The peer is compiled by node-gyp against the running Node's own headers
// (--nodedir, the folder holding include/node). Without that flag node-gyp would try
// to download headers, which fails offline; no per-user npm configuration is relied on.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const here = __dirname;
const packageDir = path.join(here, 'node_modules', '@pulsar-edit', 'fuzzy-native');
const addonFile = path.join(packageDir, 'build', 'Release', 'fuzzy-native.node');

function say(message) {
  console.log(`bench:setup: ${message}`);
}

function skip(reason) {
  say(`fuzzy-native skipped: ${reason}. The benchmark runs without it.`);
  process.exit(0);
}

function loads() {
  const probe = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(packageDir)})`], { encoding: 'utf8' });
  return probe.status === 0;
}

// The folder whose include/node holds node.h for the running binary
// (/usr for a distribution's node, the unpacked tarball for an official one).
function nodeHeadersDir() {
  const dir = path.dirname(path.dirname(process.execPath));
  return fs.existsSync(path.join(dir, 'include', 'node', 'node.h')) ? dir : null;
}

// npm's own copy of node-gyp: npm names it to scripts; else it sits beside npm's CLI.
function nodeGypScript() {
  const tried = [];
  if (process.env.npm_config_node_gyp) tried.push(process.env.npm_config_node_gyp);
  if (process.env.npm_execpath) {
    tried.push(path.join(path.dirname(path.dirname(process.env.npm_execpath)), 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  }
  const prefix = path.dirname(path.dirname(process.execPath));
  tried.push(path.join(prefix, 'lib', 'node_modules', 'npm', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  tried.push(path.join(prefix, 'node_modules', 'npm', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'));
  return tried.find((file) => fs.existsSync(file)) ?? null;
}

function npmCommand() {
  if (process.env.npm_execpath && process.env.npm_execpath.endsWith('.js')) {
    return { cmd: process.execPath, prefixArgs: [process.env.npm_execpath] };
  }
  return { cmd: process.platform === 'win32' ? 'npm.cmd' : 'npm', prefixArgs: [] };
}

// Under `npm run` the parent npm exports its project's prefix and package fields;
// the child npm must see this folder as its own project instead.
function childEnv() {
  const env = { ...process.env };
  for (const name of Object.keys(env)) {
    if (/^npm_(config_local_prefix|package_|lifecycle_)/i.test(name)) delete env[name];
  }
  return env;
}

function run(cmd, args, cwd) {
  const result = spawnSync(cmd, args, { cwd, env: childEnv(), encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  if (result.error) return { ok: false, log: result.error.message };
  return { ok: result.status === 0, log: `${result.stdout}\n${result.stderr}`.trim() };
}

function lastLines(text, count = 8) {
  return text.split('\n').slice(-count).map((line) => `    ${line}`).join('\n');
}

if (fs.existsSync(addonFile) && loads()) {
  say('fuzzy-native is built');
  process.exit(0);
}

if (!fs.existsSync(path.join(packageDir, 'package.json'))) {
  say('installing @pulsar-edit/fuzzy-native into bench/peers');
  const npm = npmCommand();
  // Scripts off: the build below is ours, with the flags it needs.
  const install = run(npm.cmd, [...npm.prefixArgs, 'ci', '--ignore-scripts', '--no-audit', '--no-fund'], here);
  if (!install.ok) skip(`npm could not install it (offline?)\n${lastLines(install.log)}`);
}

const nodedir = nodeHeadersDir();
if (!nodedir) skip(`no Node headers beside ${process.execPath} (include/node/node.h); install the Node development files`);
const gyp = nodeGypScript();
if (!gyp) skip('node-gyp not found (it ships with npm)');

say(`building fuzzy-native with node-gyp --nodedir=${nodedir}`);
const build = run(process.execPath, [gyp, 'rebuild', `--nodedir=${nodedir}`, '--loglevel=error'], packageDir);
if (!build.ok) skip(`node-gyp failed\n${lastLines(build.log)}`);
if (!loads()) skip(`built, but ${addonFile} does not load`);
say('fuzzy-native is built');
