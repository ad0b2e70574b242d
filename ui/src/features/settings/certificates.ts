import type { ClientCertificateSetting } from '../../store/slices/settingsSlice';

export type CertificateFileField = 'certPath' | 'keyPath' | 'pfxPath' | 'caPath';

export interface FileFieldSpec {
  field: CertificateFileField;
  label: string;
  placeholder: string;
  title: string;
  filters: { name: string; extensions: string[] }[];
}

export const CERTIFICATE_FILE_FIELDS: readonly FileFieldSpec[] = [
  {
    field: 'certPath',
    label: 'Client certificate',
    placeholder: 'File path (.crt/.pem)',
    title: 'Select client certificate file',
    filters: [
      { name: 'Certificate Files', extensions: ['pem', 'crt', 'cer'] },
      { name: 'All Files', extensions: ['*'] },
    ],
  },
  {
    field: 'keyPath',
    label: 'Client key',
    placeholder: 'File path (.key/.pem)',
    title: 'Select client key file',
    filters: [{ name: 'Key Files', extensions: ['key', 'pem'] }],
  },
  {
    field: 'pfxPath',
    label: 'PFX / PKCS#12',
    placeholder: 'File path (.p12/.pfx)',
    title: 'Select PFX/PKCS#12 file',
    filters: [{ name: 'PFX Files', extensions: ['p12', 'pfx'] }],
  },
  {
    field: 'caPath',
    label: 'CA bundle (optional)',
    placeholder: 'File path (.pem/.crt)',
    title: 'Select CA bundle file',
    filters: [{ name: 'CA/Certificate Files', extensions: ['pem', 'crt', 'cer'] }],
  },
];

/** "cert_", the time in milliseconds, "_" and six random base-36 characters. */
export function newCertificateId(now = Date.now(), random = Math.random): string {
  let tail = '';
  while (tail.length < 6) tail += Math.floor(random() * 36).toString(36);
  return `cert_${now}_${tail}`;
}

export function newClientCertificate(): ClientCertificateSetting {
  return { id: newCertificateId(), domain: '', certPath: '', keyPath: '', pfxPath: '', caPath: '', passphrase: '', enabled: true };
}

export const HOST_FORM_NEVER_MATCHED = 'This form is never matched: enter the host name alone (sub-domains match too).';
export const HOST_REQUIRED = 'Enter the host this certificate is for.';

/**
 * Why a "Host" entry cannot match a request, or null. The engine matches an exact host and its
 * sub-domains; wildcard and host:port entries never match.
 */
export function hostProblem(domain: string): string | null {
  const host = domain.trim();
  if (!host) return HOST_REQUIRED;
  if (host.startsWith('*.')) return HOST_FORM_NEVER_MATCHED;
  // A port: "host:443" or "[v6]:443"; a bare IPv6 literal has several colons and no port.
  if (/^\[[^\]]*\]:/.test(host) || (host.split(':').length === 2 && !host.startsWith('['))) return HOST_FORM_NEVER_MATCHED;
  return null;
}
