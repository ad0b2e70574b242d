// The runner's records: what a run and each of its results hold, in memory and as the run store
// and the report exporters read them. Keep every record shape here so all of them agree.
import type { Request } from '../../model/types';
import type { FoldedHeaders, TimingInfo } from '../../request/responseTypes';
import type { ExecutionDirective } from '../../workers/script-runtime/types';

export type ErrorCategory = 'timeout' | 'dns' | 'ssl' | 'network' | 'script_error' | 'assertion_failure' | 'none';

export type RunStatus = 'running' | 'completed' | 'stopped';

// The script's own directive shape, kept as the scripts give it.
export type { ExecutionDirective };

export interface TestResultEntry {
  name: string;
  passed: boolean;
  error?: string | null;
}

/** Result of a test script as the runner keeps it. */
export interface TestScriptResult {
  tests: TestResultEntry[];
  logs: string[];
  scriptError?: string | null;
  executionDirective?: ExecutionDirective | null;
}

/** Result of a pre-request script as the runner keeps it. */
export interface PreRequestScriptResult {
  logs: string[];
  scriptError?: string | null;
  executionDirective?: ExecutionDirective | null;
}

/** What the script runners are handed; after they resolve the two maps hold the script's writes. */
export interface ScriptContext {
  request: Request;
  environment: Record<string, string>;
  collectionVariables: Record<string, string>;
  iterationData?: Record<string, string>;
  response?: unknown;
}

/** What the script runners resolve with (they never reject). */
export interface ScriptRunResult {
  tests?: TestResultEntry[];
  logs?: string[];
  scriptError?: string | null;
  executionDirective?: ExecutionDirective | null;
  environment?: Record<string, string>;
  collectionVariables?: Record<string, string>;
}

export type ScriptRunner = (script: string, context: ScriptContext) => Promise<ScriptRunResult>;

/** The response record of a result: a real answer, or a failure with status 0. */
export interface RunResponse {
  status: number;
  statusText: string;
  headers: FoldedHeaders;
  body: unknown;
  time: number;
  size: number;
  timing?: TimingInfo;
  [extra: string]: unknown;
}

/** What the lists and the reports read of a recorded request; the whole one stays in the run store. */
export type RequestSummary = Pick<Request, 'id' | 'name' | 'method' | 'url'>;

export interface RunResult {
  requestId: string;
  request: Request | RequestSummary;
  response: RunResponse | null;
  retryCount?: number;
  testResults?: TestScriptResult;
  preRequestScriptResult?: PreRequestScriptResult;
  iterationIndex?: number;
  errorCategory?: ErrorCategory;
  skipped?: boolean;
  /** Store row id; present on results read back from the run store. */
  id?: string;
  /** Per-run counter beside the time; orders results without ties. */
  indexInRun?: number;
  /**
   * Set on the results the view keeps in memory: only what the lists, counts and reports read (no
   * headers, bodies or logs). The whole result is read from the run store by `id` when it is opened.
   */
  summary?: true;
}

/** A result as the engine emits it: the whole request as sent, its URL resolved. */
export type EngineResult = RunResult & { request: Request };

export interface RunOptions {
  delayMs: number;
  retryCount: number;
  retryDelayMs: number;
  stopOnFailure: boolean;
  requestIds?: string[];
  folderId?: string;
  dataRows?: Record<string, string>[];
}

export interface DataFileInfo {
  name: string;
  rowCount: number;
  format: 'csv' | 'json';
}

export interface DataFileParseResult {
  headers: string[];
  rows: Record<string, string>[];
  errors: { rowIndex: number; message: string }[];
  format: 'csv' | 'json';
  /** For each row, the 0-based line of the file it came from (CSV). */
  rowLines?: number[];
}

export interface RunRecord {
  id: string;
  timestamp: Date;
  collectionName: string;
  environmentName: string;
  results: RunResult[];
  options: RunOptions;
  status: RunStatus;
  iterationCount: number;
  dataFileInfo?: DataFileInfo | null;
}

export interface RunSequenceItem {
  id: string;
  request: Request;
  folderPath: string[];
  enabled: boolean;
  position: number;
}

export interface RunStopController {
  stop(): void;
  isStopped(): boolean;
  reset(): void;
}

// Rows of the run database.

export interface RunConfig {
  delayMs: number;
  retryCount: number;
  retryDelayMs: number;
  stopOnFailure: boolean;
}

export interface RunRow {
  id: string;
  collectionName: string;
  environmentName: string;
  timestamp: number;
  config: RunConfig;
  iterationCount: number;
  dataFileInfo?: DataFileInfo | null;
  /** Final status, kept so a stopped run reads back as stopped. */
  status?: RunStatus;
  /** Counts kept when the run ended, so the history shows it without reading its results. */
  totals?: {
    count: number;
    passed: number;
    failed: number;
    totalTime: number;
    totalSize: number;
    starts: { position: number; iteration: number }[];
    dense: boolean;
  };
}

export interface StoredResponse {
  status: number;
  statusText: string;
  timeMs: number;
  size: number;
  headers: FoldedHeaders;
  body?: unknown;
  timing?: TimingInfo;
  artifactId?: string | null;
}

export interface ResultRow {
  id: string;
  runId: string;
  requestId: string;
  indexInRun: number;
  request: Request;
  response?: StoredResponse | null;
  testResults?: TestScriptResult;
  iterationIndex?: number;
  errorCategory?: ErrorCategory;
  preRequestScriptResult?: PreRequestScriptResult;
  skipped?: boolean;
  retryCount?: number;
  /** The time of recording in ms, beside the per-run counter. */
  recordedAt?: number;
}

export interface ArtifactRow {
  artifactId: string;
  size: number;
  mime: string;
  createdAt: number;
  refCount: number;
}

/** A run row read back with its result rows, ordered by `indexInRun`. */
export type RunRowWithResults = RunRow & { results: ResultRow[] };
