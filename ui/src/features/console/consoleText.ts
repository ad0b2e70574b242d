// The console as text, for copying and downloading.
import type { ConsoleEntry } from '../../store';
import type { NetworkInfo } from '../../request/responseTypes';

const yesNo = (v: unknown) => (v ? 'yes' : 'no');

function addressLine(label: string, a: { address?: string; port?: number; family?: string } | undefined): string | null {
  if (!a) return null;
  return `${label}: ${a.address ?? ''}:${a.port ?? ''} ${a.family ?? ''}`.replace(/\s+$/, '');
}

export function networkLines(network: NetworkInfo | undefined): string[] {
  if (!network) return [];
  const lines = ['--- Network ---'];
  const local = addressLine('Local', network.addresses?.local);
  const remote = addressLine('Remote', network.addresses?.remote);
  if (local) lines.push(local);
  if (remote) lines.push(remote);
  const tls = network.tls;
  if (tls) {
    const c = tls.cipher ?? {};
    lines.push(
      `TLS: protocol=${tls.protocol ?? ''} cipher=${c.name ?? ''} ${c.version ?? ''} reused=${yesNo(tls.reused)} authorized=${yesNo(tls.authorized)}`,
    );
    const cert = tls.peerCertificate;
    const subjectCN = cert?.subject?.commonName;
    const issuerCN = cert?.issuer?.commonName;
    const validTo = cert?.validTo;
    if (subjectCN || issuerCN || validTo) {
      lines.push(`Cert: subjectCN=${subjectCN ?? ''} issuerCN=${issuerCN ?? ''} validTo=${validTo ?? ''}`);
    }
  }
  return lines;
}

/** "301 --> url", "302 ---> url (2 Cookies)", then "200 -----> (final)". */
export function redirectLines(redirects: ConsoleEntry['redirects'], finalStatus: number | undefined): string[] {
  if (!redirects || redirects.length === 0) return [];
  const lines = redirects.map((hop, i) => {
    const cookies = hop.cookieCount > 0 ? ` (${hop.cookieCount} ${hop.cookieCount === 1 ? 'Cookie' : 'Cookies'})` : '';
    return `${hop.statusCode} ${'-'.repeat(i + 2)}> ${hop.url}${cookies}`;
  });
  if (finalStatus !== undefined && finalStatus !== null) lines.push(`${finalStatus} ${'-'.repeat(redirects.length + 3)}> (final)`);
  return lines;
}

function headerLines(title: string, headers: Record<string, string> | undefined): string[] {
  if (!headers || Object.keys(headers).length === 0) return [];
  return [title, ...Object.entries(headers).map(([k, v]) => `${k}: ${v}`)];
}

export function entryText(entry: ConsoleEntry): string {
  let first = `${entry.timestamp} ${entry.level} ${entry.message}`;
  if (entry.statusCode !== undefined && entry.statusCode !== null) {
    first += ` — ${entry.statusCode}`;
    if (entry.statusText) first += ` ${entry.statusText}`;
    first += ` in ${entry.responseTime ?? 0}ms`;
  }
  const lines = [first];
  if (entry.level === 'TRACE' && entry.network) lines.push(...networkLines(entry.network as NetworkInfo));
  if (entry.redirects && entry.redirects.length) {
    lines.push('--- Redirects ---', ...redirectLines(entry.redirects, entry.statusCode));
  }
  lines.push(...headerLines('--- Request Headers ---', entry.requestHeaders));
  if (entry.requestBody !== undefined) lines.push('--- Body ---', entry.requestBody);
  lines.push(...headerLines('--- Response Headers ---', entry.responseHeaders));
  if (entry.responseBody !== undefined) lines.push('--- Response Body ---', entry.responseBody);
  return lines.join('\n');
}

export function consoleText(entries: readonly ConsoleEntry[]): string {
  return entries.map(entryText).join('\n\n');
}

/** "console-logs-<ISO time with : and . as ->.log". */
export function consoleLogFileName(now: Date = new Date()): string {
  return `console-logs-${now.toISOString().replace(/[:.]/g, '-')}.log`;
}
