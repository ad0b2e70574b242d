// Test script worker: one run, then terminated by its frame. chai is bundled in; a script that calls
// `jsonSchema` is handed to the schema worker. Nothing runs before the user's script: a throw-away
// run ahead of it compiled chai's paths twice, and a fresh worker's CPU is what bounds a
// collection run on few cores. The reference resolver is left out (test scripts have no replaceIn).
import { lightTestApi } from './script-runtime/lightTestApi';
import { runScriptWith } from './script-runtime/run';
import { SCHEMA_HANDOVER } from './script-runtime/types';
import { sendAside, startScriptWorker } from './script-runtime/workerMain';

const testApi = lightTestApi(() => sendAside(SCHEMA_HANDOVER));
startScriptWorker((script, context) => runScriptWith('testScript', script, context, testApi));
