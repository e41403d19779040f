// A subtitles add-on built with the Stremio add-on SDK, for the subtitle list tests. Configured
// by the environment: VT_PEER_ID and VT_PEER_NAME its manifest's, VT_PEER_TYPES and
// VT_PEER_PREFIXES (comma lists) what it serves, VT_PEER_SUBTITLES the JSON list it answers for
// every video. Listens on 127.0.0.1 (port from argv[2]), prints "listening <port>" once ready,
// and logs the paths it was asked at GET /__requests.
'use strict'
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const list = (name, fallback) => (process.env[name] || fallback).split(',').filter((s) => s)
const subtitles = JSON.parse(process.env.VT_PEER_SUBTITLES || '[]')

const builder = new addonBuilder({
  id: process.env.VT_PEER_ID || 'org.vantrel.subtitles',
  version: '1.0.0',
  name: process.env.VT_PEER_NAME || 'Vantrel Subtitles',
  types: list('VT_PEER_TYPES', 'movie,series'),
  idPrefixes: list('VT_PEER_PREFIXES', 'tt'),
  resources: ['subtitles'],
  catalogs: [],
})

builder.defineSubtitlesHandler(() => Promise.resolve({ subtitles }))

require('./peer_serve')(getRouter(builder.getInterface()))
