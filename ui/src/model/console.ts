// The console's entries (requests sent, their responses, notes), shared by the store and the send path.

export type ConsoleLevel = 'INFO' | 'TRACE' | 'WARN' | 'ERROR';

export interface ConsoleEntry {
  id: string;
  timestamp: string;
  level: ConsoleLevel;
  message: string;
  method?: string;
  url?: string;
  requestId?: string;
  requestHeaders?: Record<string, string>;
  requestBody?: string;
  statusCode?: number;
  statusText?: string;
  responseTime?: number;
  responseHeaders?: Record<string, string>;
  network?: unknown;
  redirects?: { statusCode: number; url: string; cookieCount: number }[];
  responseBody?: string;
  bodySize?: number;
}

export type ConsoleEntryFields = Omit<ConsoleEntry, 'id' | 'timestamp'>;
