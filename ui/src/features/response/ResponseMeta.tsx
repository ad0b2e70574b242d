import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Network, Save } from 'lucide-react';
import { sizeText } from '../../workers/responseFormat';
import type { NormalizedResponse, TimingInfo } from '../../request/responseTypes';

export const statusClass = (status: number) =>
  status >= 200 && status < 300 ? 'success' : status >= 400 && status < 500 ? 'client-error' : status >= 500 ? 'server-error' : 'other';

/** A button that opens a small panel below it; Escape or a click elsewhere closes it. */
function Popover({ label, text, title, children, className }: { label: string; text: ReactNode; title: string; children: ReactNode; className?: string }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && setOpen(false);
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);
  return (
    <span className="resp-popover-anchor" ref={box}>
      <button type="button" className={['resp-meta-btn', className].filter(Boolean).join(' ')} aria-label={label} aria-expanded={open} onClick={() => setOpen(!open)}>
        {text}
      </button>
      {open && (
        <div className="resp-popover" role="dialog" aria-label={title}>
          <div className="resp-popover-title">{title}</div>
          {children}
        </div>
      )}
    </span>
  );
}

/** A figure of the header row with its meaning read before it. */
function MetaText({ label, text }: { label: string; text: string }) {
  return (
    <span className="resp-meta-text">
      <span className="visually-hidden">{`${label} `}</span>
      {text}
    </span>
  );
}

export interface TimingBar {
  label: string;
  ms: number;
  offset: number;
  widthPct: number;
  offsetPct: number;
}

/** The phases of the timing breakdown, each starting where the previous one ended. */
export function timingBars(timing: TimingInfo, finalUrl: string | undefined): { bars: TimingBar[]; total: number; ttfb: number } {
  const total = Math.max(0, timing.totalMs ?? 0);
  const phases: [string, number][] = [];
  if (typeof timing.dnsMs === 'number') phases.push(['DNS Lookup', timing.dnsMs]);
  if (typeof timing.tcpMs === 'number') phases.push(['TCP Handshake', timing.tcpMs]);
  const https = (finalUrl ?? '').toLowerCase().startsWith('https://');
  if (https && typeof timing.tlsMs === 'number') phases.push(['SSL Handshake', timing.tlsMs]);
  const before = phases.reduce((a, [, ms]) => a + ms, 0);
  const ttfb = timing.ttfbMs ?? 0;
  phases.push(['Waiting (TTFB)', Math.max(0, ttfb - before)]);
  phases.push(['Download', timing.downloadMs ?? 0]);
  let offset = 0;
  const scale = total > 0 ? total : phases.reduce((a, [, ms]) => a + ms, 0) || 1;
  const bars = phases.map(([label, ms]) => {
    const bar = { label, ms, offset, offsetPct: Math.min(100, (offset / scale) * 100), widthPct: Math.max(1, (ms / scale) * 100) };
    offset += ms;
    return bar;
  });
  return { bars, total, ttfb };
}

const hostPort = (a?: { address?: string; port?: number }) => {
  if (!a) return '';
  const addr = a.address ?? '';
  return `${addr.includes(':') ? `[${addr}]` : addr}:${a.port ?? ''}`;
};

export function ResponseMeta({ response, onSaveExample }: { response: NormalizedResponse; onSaveExample?: () => void }) {
  const status = response.status;
  const size = response.sizes?.response?.body ?? response.size ?? 0;
  const tls = response.network?.tls;
  const cert = tls?.peerCertificate;
  // The names hold what is shown, so that what a user reads is also what they can say to reach it.
  const timeText = `${response.time ?? 0} ms`;
  const sizeShown = sizeText(size);
  return (
    <div className="resp-meta" role="group" aria-label="Response summary">
      <span className={`resp-status resp-status-${statusClass(status)}`} aria-label="Status">
        {status} {response.statusText}
      </span>
      {response.timing ? (
        <Popover label={`Response time ${timeText}`} title="Response Time" text={timeText}>
          <TimingBreakdown response={response} />
        </Popover>
      ) : (
        <MetaText label="Response time" text={timeText} />
      )}
      {response.sizes ? (
        <Popover label={`Response size ${sizeShown}`} title="Size breakdown" text={sizeShown}>
          <div className="resp-size-grid">
            <div className="resp-size-head">Response</div>
            <div>Headers</div>
            <div>{sizeText(response.sizes.response?.headers ?? 0)}</div>
            <div>Body</div>
            <div>{sizeText(response.sizes.response?.body ?? 0)}</div>
            <div>Total</div>
            <div>{sizeText((response.sizes.response?.headers ?? 0) + (response.sizes.response?.body ?? 0))}</div>
            <div className="resp-size-head">Request</div>
            <div>Headers</div>
            <div>{sizeText(response.sizes.request?.headers ?? 0)}</div>
            <div>Body</div>
            <div>{sizeText(response.sizes.request?.body ?? 0)}</div>
            <div>Total</div>
            <div>{sizeText((response.sizes.request?.headers ?? 0) + (response.sizes.request?.body ?? 0))}</div>
          </div>
        </Popover>
      ) : (
        <MetaText label="Response size" text={sizeShown} />
      )}
      {response.protocolVersion && <span className="resp-meta-text">{response.protocolVersion === 'h2' ? 'HTTP/2' : 'HTTP/1.1'}</span>}
      {response.network && (
        <Popover label="Network info" title="Network info" text={<Network size={14} aria-hidden="true" />}>
          <dl className="resp-network">
            <dt>HTTP Version</dt>
            <dd>{response.protocolVersion === 'h2' ? 'HTTP/2' : 'HTTP/1.1'}</dd>
            <dt>Local Address</dt>
            <dd>{hostPort(response.network.addresses?.local)}</dd>
            <dt>Remote Address</dt>
            <dd>{hostPort(response.network.addresses?.remote)}</dd>
            {tls && (
              <>
                <dt>TLS Protocol</dt>
                <dd>{tls.protocol ?? ''}</dd>
                <dt>Cipher</dt>
                <dd>{tls.cipher?.name ?? ''}</dd>
                <dt>Certificate CN</dt>
                <dd>{cert?.subject?.commonName ?? ''}</dd>
                <dt>Issuer CN</dt>
                <dd>{cert?.issuer?.commonName ?? ''}</dd>
                <dt>Valid Until</dt>
                <dd>{cert?.validTo ?? ''}</dd>
              </>
            )}
          </dl>
        </Popover>
      )}
      <span className="resp-meta-spacer" />
      {onSaveExample && (
        <button type="button" className="resp-meta-btn" title="Save response as example" onClick={onSaveExample}>
          <Save size={14} aria-hidden="true" /> Save
        </button>
      )}
    </div>
  );
}

function TimingBreakdown({ response }: { response: NormalizedResponse }) {
  const { bars, total, ttfb } = timingBars(response.timing ?? {}, response.finalUrl);
  return (
    <div className="resp-timing">
      {bars.map((b) => (
        <div key={b.label} className="resp-timing-row">
          <span className="resp-timing-label">{b.label}</span>
          <span className="resp-timing-track">
            <span className="resp-timing-bar" style={{ marginLeft: `${b.offsetPct}%`, width: `${Math.min(b.widthPct, 100 - Math.min(b.offsetPct, 99))}%` }} />
          </span>
          <span className="resp-timing-ms">{b.ms} ms</span>
        </div>
      ))}
      <div className="resp-timing-total">
        <span>TTFB {ttfb} ms</span>
        <span>Total {total} ms</span>
      </div>
    </div>
  );
}
