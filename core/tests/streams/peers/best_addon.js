// A stream add-on built with the Stremio add-on SDK, for the best-play tests. VT_PEER_MODE says
// what it answers after VT_PEER_DELAY_MS: "direct" (links VT_PEER_LINKS, comma-separated, to a
// local media server), "torrent" (one torrent-only stream of VT_PEER_HASH with the tracker
// VT_PEER_TRACKER), "empty", "fail" (a 500) or "never" (no answer at all). Besides the request
// log it keeps, at GET /__dropped, the paths whose requests were closed before their answer.
'use strict'
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const tag = process.env.VT_PEER_TAG || 'peer'
const mode = process.env.VT_PEER_MODE || 'direct'
const delay = Number(process.env.VT_PEER_DELAY_MS || 0)

const builder = new addonBuilder({
  id: 'org.vantrel.best.' + tag,
  version: '1.0.0',
  name: 'Vantrel Best ' + tag,
  types: ['movie', 'series'],
  idPrefixes: ['tt'],
  resources: ['stream'],
  catalogs: [],
})

function streams () {
  if (mode === 'torrent') {
    return [{
      name: tag + '\nTorrent',
      title: 'The.Long.Way.2019.2160p.WEB-DL',
      infoHash: process.env.VT_PEER_HASH,
      fileIdx: 0,
      sources: ['tracker:' + process.env.VT_PEER_TRACKER],
      behaviorHints: { bingeGroup: tag + '-torrent' },
    }]
  }
  if (mode === 'empty') return []
  return (process.env.VT_PEER_LINKS || '').split(',').filter(Boolean).map((url, i) => ({
    name: tag + ' ' + (i + 1),
    title: 'The.Long.Way.2019.' + (i === 0 ? '1080p' : '720p') + '.FRENCH.WEB-DL',
    url,
    behaviorHints: { bingeGroup: tag + '-' + i, proxyHeaders: { request: { 'User-Agent': 'VantrelPeer' } } },
  }))
}

builder.defineStreamHandler(() => new Promise((resolve, reject) => {
  if (mode === 'never') return
  setTimeout(() => (mode === 'fail' ? reject(new Error('down')) : resolve({ streams: streams() })), delay)
}))

const dropped = []
const router = getRouter(builder.getInterface())
require('./peer_serve')((req, res, next) => {
  if (req.url === '/__dropped') {
    res.setHeader('Content-Type', 'application/json')
    res.end(JSON.stringify(dropped))
    return
  }
  res.on('close', () => { if (!res.writableFinished) dropped.push(req.url) })
  router(req, res, next)
})
