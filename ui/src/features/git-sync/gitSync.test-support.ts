// Test stand-in for the native git and file commands: node's own file and process calls, so every
// path the sync builds is exercised on a real disk with real git.
import { spawnSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';

const ok = (data?: unknown) => ({ ok: true, data });
const lstatSafe = (p: string) => {
  try {
    return lstatSync(p);
  } catch {
    return null;
  }
};
const fail = (e: unknown) => ({ ok: false, error: e instanceof Error ? e.message : String(e) });

export function nativeStandIn() {
  return {
    gitExecute: async (args: string[], o: { workingDir?: string; gitPath?: string }) => {
      // As the native command: only the working folder is home-expanded, never an argument.
      const cwd = o.workingDir?.replace(/^~(?=\/|$)/, process.env.HOME ?? '~');
      const r = spawnSync(o.gitPath ?? 'git', args, { cwd, encoding: 'utf8' });
      if (r.error) return fail(r.error);
      return ok({ success: r.status === 0, stdout: r.stdout, stderr: r.stderr, exit_code: r.status });
    },
    gitStatus: async (folder: string, gitPath?: string) => {
      const r = spawnSync(gitPath ?? 'git', ['status', '--porcelain', '-uall'], { cwd: folder, encoding: 'utf8' });
      if (r.error) return fail(r.error);
      return ok({ success: r.status === 0, stdout: r.stdout, stderr: r.stderr, exit_code: r.status });
    },
    gitCheckAvailable: async (p: string) => ok(spawnSync(p, ['--version']).status === 0),
    gitDirExists: async (p: string) => {
      const full = p.replace(/^~(?=\/|$)/, process.env.HOME ?? '~');
      return ok(existsSync(full) && statSync(full).isDirectory());
    },
    gitCreateDir: async (p: string) => {
      try {
        mkdirSync(p, { recursive: true });
        return ok();
      } catch (e) {
        return fail(e);
      }
    },
    gitWriteFile: async (p: string, text: string) => {
      mkdirSync(dirname(p), { recursive: true });
      writeFileSync(p, text);
      return ok();
    },
    gitReadFile: async (p: string) => {
      try {
        return ok(readFileSync(p, 'utf8'));
      } catch (e) {
        return fail(e);
      }
    },
    gitListDir: async (p: string) => {
      try {
        return ok(readdirSync(p));
      } catch (e) {
        return fail(e);
      }
    },
    gitWriteFiles: async (root: string, paths: string[], contents: string[]) => {
      // As the native command: plain relative paths only (else nothing is written), each file answered
      // with its size and stamp or its error.
      if (paths.length !== contents.length || paths.some((p) => !p || p.startsWith('/') || p.split('/').some((s) => !s || s === '.' || s === '..' || s === '.git'))) {
        return fail('Refusing a path outside the repository directory');
      }
      return ok(
        paths.map((rel, i) => {
          try {
            const full = join(root, rel);
            const parts = rel.split('/');
            for (let k = 1; k < parts.length; k++) {
              const dir = join(root, ...parts.slice(0, k));
              if (existsSync(dir) || lstatSafe(dir)) {
                if (lstatSync(dir).isSymbolicLink()) return { error: 'Not a directory (os error 20)' };
              } else mkdirSync(dir);
            }
            // A link in the file's place is replaced, never written through.
            if (lstatSafe(full)?.isSymbolicLink()) unlinkSync(full);
            writeFileSync(full, contents[i]);
            const s = lstatSync(full, { bigint: true });
            return [Number(s.size), `${s.mtimeNs / 1_000_000_000n}.${s.mtimeNs % 1_000_000_000n}`];
          } catch (e) {
            return { error: e instanceof Error ? e.message : String(e) };
          }
        }),
      );
    },
    gitReadFiles: async (root: string, paths: string[]) => {
      // As the native command: plain relative paths only, no link followed on the way.
      if (paths.some((p) => !p || p.startsWith('/') || p.split('/').some((s) => !s || s === '.' || s === '..' || s === '.git'))) {
        return fail('Refusing a path outside the repository directory');
      }
      return ok(
        paths.map((rel) => {
          try {
            const parts = rel.split('/');
            for (let i = 1; i <= parts.length; i++) if (lstatSync(join(root, ...parts.slice(0, i))).isSymbolicLink()) return { error: 'a link' };
            return readFileSync(join(root, rel), 'utf8');
          } catch (e) {
            return { error: e instanceof Error ? e.message : String(e) };
          }
        }),
      );
    },
    gitScanDir: async (p: string) => {
      // As the native command: regular files only, links neither followed nor listed, .git skipped.
      const out: [string, number, string][] = [];
      const walk = (dir: string, prefix: string) => {
        for (const n of readdirSync(dir)) {
          if (n === '.git') continue;
          const s = lstatSync(join(dir, n), { bigint: true });
          const rel = prefix ? `${prefix}/${n}` : n;
          if (s.isDirectory()) walk(join(dir, n), rel);
          else if (s.isFile()) out.push([rel, Number(s.size), `${s.mtimeNs / 1_000_000_000n}.${s.mtimeNs % 1_000_000_000n}`]);
        }
      };
      try {
        walk(p, '');
        return ok(out);
      } catch (e) {
        return fail(e);
      }
    },
    gitDeleteFile: async (p: string) => {
      unlinkSync(p);
      return ok();
    },
  };
}

export function listFiles(root: string): string[] {
  const out: string[] = [];
  const walk = (d: string) => {
    for (const n of readdirSync(d)) {
      if (n === '.git') continue;
      const p = join(d, n);
      if (statSync(p).isDirectory()) walk(p);
      else out.push(relative(root, p));
    }
  };
  walk(root);
  return out.sort();
}

